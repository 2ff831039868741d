// Links meant for a new window (target "_blank", or Ctrl/Shift held) to web, mail and phone
// addresses open with the system's default handler; the view stays on the console.
(() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantorOpen;
  if (!channel) return;
  const token = "__VANTOR_TOKEN__";
  const schemes = new Set(["http:", "https:", "mailto:", "tel:"]);
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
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
    channel.postMessage(token + url.href);
  });
})();
