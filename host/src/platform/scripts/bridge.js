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

  // The host takes well-formed text only and refuses a whole message that is not: a lone
  // surrogate (text cut between the halves of a pair, say) becomes U+FFFD, in keys and values.
  // Where String.prototype.toWellFormed is missing: pairs are matched whole and kept.
  const surrogates = /[\ud800-\udbff][\udc00-\udfff]|[\ud800-\udfff]/g;
  /** @type {(text: string) => string} */
  const wellFormed = (text) =>
    // @ts-ignore: not in every engine this runs in
    typeof text.toWellFormed === "function"
      ? text.toWellFormed()
      : text.replace(surrogates, (found) => (found.length === 2 ? found : "\ufffd"));
  /** @type {(key: string, value: unknown) => unknown} */
  const wellFormedValue = (_key, value) => {
    if (typeof value === "string") return wellFormed(value);
    if (!value || typeof value !== "object" || Array.isArray(value)) return value;
    const keys = Object.keys(value);
    if (keys.every((name) => wellFormed(name) === name)) return value;
    return Object.fromEntries(keys.map((name) => [wellFormed(name), /** @type {any} */ (value)[name]]));
  };
  /** @type {(command: string, args: unknown) => Promise<string>} */
  const send = (command, args) => {
    const message = { command, args };
    let text = JSON.stringify(message);
    // JSON.stringify writes a lone surrogate as an escape, "\udXXX" in lower case; only then is
    // the message written again, the slower way.
    if (text.includes("\\ud")) text = JSON.stringify(message, wellFormedValue);
    return call(token + text);
  };

  // Taken now, before any other script of the page runs.
  const fetchBytes = window.fetch.bind(window);
  const utf8 = new TextDecoder("utf-8", { ignoreBOM: true });

  // A reply is one string, taken apart here (far faster than a structured value from the host):
  // "0" + error text, "1" + JSON text of the value, or, for a value with a body, "2" + the JSON text
  // of the rest, a line break and the body itself, or "3" + that JSON text, a line break and a
  // one-time address from which the body is fetched as deflated bytes (long bodies: they cross the
  // message channel slowly). The body is valid UTF-8 and keeps a leading byte order mark.
  /** @type {(reply: string) => unknown} */
  const take = (reply) => {
    const kind = reply.charCodeAt(0);
    if (kind === 49) return JSON.parse(reply.slice(1));
    if (kind !== 50 && kind !== 51) throw reply.slice(1);
    const end = reply.indexOf("\n");
    const value = JSON.parse(reply.slice(1, end));
    if (kind === 50) {
      value.body = reply.slice(end + 1);
      return value;
    }
    return fetchBytes(reply.slice(end + 1), { cache: "no-store" })
      .then((response) => {
        if (!response.ok || !response.body) throw new Error(`HTTP ${response.status}`);
        return new Response(response.body.pipeThrough(new DecompressionStream("deflate"))).arrayBuffer();
      })
      .then(
        (bytes) => {
          value.body = utf8.decode(bytes);
          return value;
        },
        (error) => {
          throw "读取响应体失败: " + (error && error.message ? error.message : String(error));
        },
      );
  };

  /** @type {(command: string, args?: unknown) => Promise<unknown>} */
  const invoke = (command, args) =>
    send(String(command), args === undefined ? {} : args).then(take, (error) => {
      throw error && error.message ? error.message : String(error);
    });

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
  // Going back to the console may bring this very document back as it was left (the view's
  // back/forward cache): to the host it is a new document, which listens once it says so.
  window.addEventListener("pageshow", (event) => {
    if (event.persisted) send("__ready", {});
  });
}
