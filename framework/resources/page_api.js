// The framework's page API, injected at document start into the top frame of every page, before
// any other script. The native side appends the call `(key, channel)`: the key is the process's
// channel key and stays inside this closure, so only this script can make calls that the native
// side accepts. Framed pages see `window.webkit.messageHandlers` too, but never the key.
//
// Page code uses:
//   window.__SHELL__.invoke(command, args)   -> Promise; rejects with the error text (a string)
//   window.__SHELL__.event.listen(name, fn)  -> Promise of an unlisten function; fn receives
//                                               { event, id, payload }
//   window.__SHELL_INTERNALS__.invoke        -> the same call as __SHELL__.invoke
(function (key, channel) {
  "use strict";

  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[channel];
  if (!handler || typeof handler.postMessage !== "function") {
    return;
  }
  // Keep our own references, so that page code replacing these later cannot see or change calls.
  const post = handler.postMessage.bind(handler);
  const reject = Promise.reject.bind(Promise);
  const parse = JSON.parse.bind(JSON);
  const errorText = (e) => (e instanceof Error ? e.message : String(e));

  // True for a plain object without own properties: such a call is sent as its header alone.
  const getPrototypeOf = Object.getPrototypeOf;
  const ObjectPrototype = Object.prototype;
  const ownKeys = Reflect.ownKeys;
  function isEmptyObject(value) {
    return (
      value !== null &&
      typeof value === "object" &&
      getPrototypeOf(value) === ObjectPrototype &&
      ownKeys(value).length === 0
    );
  }

  // A raw byte body (an ArrayBuffer or a view of one) does not survive WebKit's transfer of
  // messages, so it travels as a text of one character per byte (U+0000 to U+00FF).
  const ArrayBufferType = ArrayBuffer;
  const isView = ArrayBuffer.isView;
  const fromCharCode = String.fromCharCode;
  const apply = Reflect.apply;
  function byteText(value) {
    let bytes;
    if (value instanceof ArrayBufferType) {
      bytes = new Uint8Array(value);
    } else if (isView(value)) {
      bytes = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    } else {
      return undefined;
    }
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192) {
      text += apply(fromCharCode, undefined, bytes.subarray(i, i + 8192));
    }
    return text;
  }

  function message(header, args) {
    if (args === undefined || isEmptyObject(args)) {
      return header;
    }
    const bytes = byteText(args);
    return bytes === undefined ? { h: header, a: args } : { h: header, b: bytes };
  }

  // The native side hands each document its stamp and generation once the document has
  // committed; every call carries the stamp after the key, so that a call of this document that
  // arrives after the next one has committed is refused. Calls made before then wait, in order.
  let stamp = null;
  let generation = 0;
  const waiting = [];

  function adopt(newStamp, newGeneration) {
    stamp = newStamp;
    generation = newGeneration;
    const queued = waiting.length;
    for (let i = 0; i < queued; i++) {
      waiting[i]();
    }
    waiting.length = 0;
  }

  function invoke(command, args) {
    if (stamp !== null) {
      return send(command, args);
    }
    return new Promise((resolve, reject) => {
      waiting[waiting.length] = () => send(command, args).then(resolve, reject);
    });
  }

  function send(command, args) {
    const header = key + stamp + String(command);
    let sent;
    try {
      sent = post(message(header, args));
    } catch (e) {
      // The arguments could not be sent (a function, a DOM node, a cycle of the wrong kind).
      return reject(errorText(e));
    }
    // Values come as JSON text (so objects keep their key order). WebKit rejects a reply with an
    // Error whose message is the native side's text; pages get the text itself.
    return sent.then(parse, (e) => {
      throw errorText(e);
    });
  }

  // Event listeners of this page by id. The native side calls `dispatch` with the ids that
  // listen to the event it emits.
  const listeners = new Map();
  let nextId = 1;

  function dispatch(eventGeneration, event, ids, payload) {
    // An event for the page before this one (its script reached this page) is not ours.
    if (eventGeneration !== generation) {
      return;
    }
    for (const id of ids) {
      const fn = listeners.get(id);
      if (fn === undefined) {
        continue;
      }
      try {
        fn({ event: event, id: id, payload: payload });
      } catch (e) {
        // One failing listener must not keep the event from the others; report it as uncaught.
        setTimeout(() => {
          throw e;
        });
      }
    }
  }

  function listen(event, fn) {
    if (typeof fn !== "function") {
      return reject("listen: the handler is not a function");
    }
    const id = nextId++;
    // Registered before the call, so an event emitted right after the native side has accepted
    // the listener is not lost while the reply is on its way.
    listeners.set(id, fn);
    return invoke("plugin:event|listen", { event: String(event), handler: id }).then(
      () => function unlisten() {
        listeners.delete(id);
        return invoke("plugin:event|unlisten", { event: String(event), eventId: id });
      },
      (e) => {
        listeners.delete(id);
        throw e;
      },
    );
  }

  const api = Object.freeze({
    invoke: invoke,
    event: Object.freeze({ listen: listen }),
  });
  const internals = Object.freeze({ invoke: invoke, dispatch: dispatch, adopt: adopt });
  Object.defineProperty(window, "__SHELL__", { value: api, enumerable: true });
  Object.defineProperty(window, "__SHELL_INTERNALS__", { value: internals });
})
