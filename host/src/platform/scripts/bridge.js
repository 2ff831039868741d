// Gives the console page its one door to the host: window.vantorHost. Injected at document start,
// top frame only; the host refuses messages from any page that is not the console. The channel is
// visible to every document and frame in the view, so each message carries the host's token,
// which only this script knows.
(() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantor;
  if (!channel || window.vantorHost) return;
  const token = "__VANTOR_TOKEN__";
  const send = (command, args) => channel.postMessage(token + JSON.stringify({ command, args }));

  // Replies are "1" + JSON text or "0" + error text: big results cross as one string and are
  // parsed here, which is far faster than handing the page a structured value.
  const invoke = (command, args) =>
    send(String(command), args === undefined ? {} : args).then(
      (reply) => {
        if (reply.charCodeAt(0) === 49) return JSON.parse(reply.slice(1));
        throw reply.slice(1);
      },
      (error) => {
        throw error && error.message ? error.message : String(error);
      },
    );

  const listeners = new Map();
  const listen = (event, handler) => {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (payload) => handler(payload);
    set.add(entry);
    return Promise.resolve(() => {
      set.delete(entry);
    });
  };

  // The host delivers the events of one main-loop turn as one JSON array of [name, payload].
  Object.defineProperty(window, "__vantorDeliver", {
    value: (batch) => {
      for (const [name, payload] of JSON.parse(batch)) {
        const set = listeners.get(name);
        if (!set) continue;
        for (const handler of Array.from(set)) {
          try {
            handler(payload);
          } catch (error) {
            console.error(error);
          }
        }
      }
    },
  });

  Object.defineProperty(window, "vantorHost", { value: Object.freeze({ invoke, listen }) });
  send("__ready", {});
})();
