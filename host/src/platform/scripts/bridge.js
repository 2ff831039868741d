// Gives the console page its one door to the host: window.vantorHost. Injected at document start,
// top frame only, into the console's own documents. The web view backend calls this function with
// its channel: `call(text)` posts one message to the host and resolves with the host's reply text.
// The host refuses messages from any page that is not the console; since every document and frame
// in the view can reach the channel, each message carries the host's token, which only this script
// knows.
/** @param {(text: string) => Promise<string>} call */
(call) => {
  if (window.vantorHost) return;
  const token = "__VANTOR_TOKEN__";
  /** @type {(command: string, args: unknown) => Promise<string>} */
  const send = (command, args) => call(token + JSON.stringify({ command, args }));

  // Replies are "1" + JSON text or "0" + error text: big results cross as one string and are
  // parsed here, which is far faster than handing the page a structured value.
  /** @type {(command: string, args?: unknown) => Promise<unknown>} */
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

  /** @type {Map<string, Set<(payload: unknown) => void>>} */
  const listeners = new Map();
  /** @type {(event: string, handler: (payload: unknown) => void) => Promise<() => void>} */
  const listen = (event, handler) => {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    /** @param {unknown} payload */
    const entry = (payload) => handler(payload);
    set.add(entry);
    const own = set;
    return Promise.resolve(() => {
      own.delete(entry);
    });
  };

  // The host delivers the events of one main-loop turn as one JSON array of [name, payload].
  Object.defineProperty(window, "__vantorDeliver", {
    /** @param {string} batch */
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
}
