// Links meant for a new window (target "_blank", or Ctrl/Shift held) to web, mail and phone
// addresses open with the system's default handler; the view stays on the console. The web view
// backend calls this function with its channel: `notify(text)` posts one message to the host.
/** @param {(text: string) => void} notify */
(notify) => {
  const token = "__VANTOR_TOKEN__";
  const schemes = new Set(["http:", "https:", "mailto:", "tel:"]);
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    /** @type {HTMLAnchorElement | null} */
    const anchor = event.target instanceof Element ? event.target.closest("a[href]") : null;
    if (!anchor) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, document.baseURI);
    } catch {
      return;
    }
    if (!schemes.has(url.protocol)) return;
    event.preventDefault();
    notify(token + url.href);
  });
}
