// The shell's page script. The shell injects it into the top frame of every window it builds, at
// document start of every page load and before any script of the page, behind a short preamble
// that defines window.__PL_PANEL_URL (and, in window "main", window.__PL_BOOT_LANG).
//
// It is made of self-contained blocks, each a function that runs at once, in this order: the
// desktop bridge, the launcher guard and the store install bridge. They share nothing but the
// page's global object, and none of them may break the page: each catches its own errors.
//
// The build fills in the platform's names, each written as its CMake variable between two at
// signs (config/platform.cmake), before the text is embedded; the embedded copy is
// build/embedded/src/scripts/page_script.js.

// ---- Block 1: the desktop bridge --------------------------------------------------------------
// Answers the panel's "pelun.tts.*" window messages through the shell's speech commands. The
// panel posts them to its parent frame, which in a top-level window is the window itself. The
// bridge never reports a failure: without a pong the panel keeps its own speech output.
(function () {
  "use strict";
  if (window.__PELUN_DESKTOP_BRIDGE_INSTALLED__) return;
  window.__PELUN_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__PELUN_DESKTOP__ = true;

  var PLATFORM_DOMAIN = "@PELUN_DOMAIN@";
  var MESSAGE_PREFIX = "pelun.tts.";
  var MAX_TEXT = 400; // UTF-16 code units, the page's own string length
  var DEFAULT_LANG = "fa-IR";
  var DEFAULT_RATE = 1.0;

  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  // A shell command through the framework's page API: its promise, or nothing when the API is
  // missing or the call throws.
  function call(command, args) {
    try {
      var shell = window.__SHELL__;
      if (!shell || typeof shell.invoke !== "function") return null;
      var pending = shell.invoke(command, args);
      return pending && typeof pending.then === "function" ? pending : null;
    } catch (e) {
      return null;
    }
  }

  function callQuietly(command, args) {
    var pending = call(command, args);
    if (pending) pending.then(null, function () {});
  }

  // Whether native speech exists, asked once per document. While the first probe waits for its
  // answer, later probes see false.
  function probeNativeTts() {
    if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
    nativeTtsProbed = true;
    var pending = call("tts_available", {});
    if (!pending) {
      nativeTtsAvailable = false;
      return Promise.resolve(false);
    }
    return pending.then(
      function (reply) {
        nativeTtsAvailable = !!reply;
        return nativeTtsAvailable;
      },
      function () {
        nativeTtsAvailable = false;
        return false;
      }
    );
  }

  function isTrustedOrigin(origin) {
    if (origin === window.location.origin) return true;
    var host;
    try {
      host = new URL(origin).hostname;
    } catch (e) {
      return false;
    }
    return (
      host === PLATFORM_DOMAIN ||
      host.slice(-(PLATFORM_DOMAIN.length + 1)) === "." + PLATFORM_DOMAIN ||
      host === "localhost" ||
      host === "127.0.0.1"
    );
  }

  function speak(data) {
    // The cut comes before the trim, so white space past the limit never counts.
    var text = (typeof data.text === "string" ? data.text : "").slice(0, MAX_TEXT).trim();
    if (!text) return;
    var lang = typeof data.lang === "string" ? data.lang : DEFAULT_LANG;
    var rate =
      typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : DEFAULT_RATE;
    probeNativeTts().then(function (available) {
      if (available) callQuietly("tts_speak", { text: text, lang: lang, rate: rate });
    });
  }

  function stop() {
    // No probe here: a stop before any speak or ping does nothing.
    if (nativeTtsAvailable) callQuietly("tts_stop", {});
  }

  function ping(event) {
    var source = event.source || window;
    var targetOrigin = event.origin === "null" ? "*" : event.origin;
    probeNativeTts().then(function (available) {
      if (!available) return;
      try {
        source.postMessage({ type: MESSAGE_PREFIX + "pong" }, targetOrigin);
      } catch (e) {
        // The sender may be gone or of an origin that no longer matches.
      }
    });
  }

  window.addEventListener("message", function (event) {
    try {
      var data = event.data;
      if (!data || typeof data !== "object") return;
      if (typeof data.type !== "string" || data.type.indexOf(MESSAGE_PREFIX) !== 0) return;
      if (!isTrustedOrigin(event.origin)) return;
      switch (data.type) {
        case MESSAGE_PREFIX + "speak":
          speak(data);
          break;
        case MESSAGE_PREFIX + "stop":
          stop();
          break;
        case MESSAGE_PREFIX + "ping":
          ping(event);
          break;
      }
    } catch (e) {
      // A message the bridge cannot read is not for it.
    }
  });
})();

// ---- Block 2: the launcher guard --------------------------------------------------------------
// Sends the window back to its own panel when it lands on the platform launcher's entry page
// (the host's root), and stops after a few bounces so that a loop between the two ends.
(function () {
  "use strict";
  if (window.__PL_SCOPE_GUARD__) return;
  window.__PL_SCOPE_GUARD__ = true;

  // Query keys that mean the launcher page is there on purpose (a sign-in, a hand-off, a link).
  var KEEP_PARAMS = ["auth", "next", "redirect", "share", "pelun_sso", "signin", "login", "ticket"];
  var LAUNCHER_ENTRY_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
  var EXEMPT_PANEL_PATH = "/app/browser";
  var BOUNCE_KEY = "pelun.scope.bounce";
  var BOUNCE_WINDOW_MS = 15000;
  var MAX_BOUNCES = 3;
  var FALLBACK_KEY = "plb";
  var MAX_FALLBACK_BOUNCES = 2;

  function parse(address) {
    try {
      return new URL(address);
    } catch (e) {
      return null;
    }
  }

  function sameOrigin(a, b) {
    return a.protocol === b.protocol && a.hostname === b.hostname && a.port === b.port;
  }

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRY_PATHS.indexOf(path) !== -1;
  }

  // "/app/<segment>" of a panel address, or null.
  function panelPath(path) {
    var match = /^\/app\/([^\/]+)/.exec(path);
    return match ? "/app/" + match[1] : null;
  }

  // Where a window at `here` should go instead: `start` written back by the URL parser, or ""
  // to stay. Pure: reads nothing but its arguments.
  function scopeTarget(start, here, referrer) {
    var startUrl = parse(start);
    var hereUrl = parse(here);
    if (!startUrl || !hereUrl) return "";
    if (!sameOrigin(hereUrl, startUrl)) return "";
    var ownPanel = panelPath(startUrl.pathname);
    if (!ownPanel || ownPanel === EXEMPT_PANEL_PATH) return "";
    if (hereUrl.pathname === ownPanel || hereUrl.pathname.indexOf(ownPanel + "/") === 0) return "";
    for (var i = 0; i < KEEP_PARAMS.length; i++) {
      if (hereUrl.searchParams.has(KEEP_PARAMS[i])) return "";
    }
    if (isLauncherEntry(hereUrl.pathname)) return startUrl.href;
    if (referrer) {
      var from = parse(referrer);
      if (from && sameOrigin(from, startUrl) && isLauncherEntry(from.pathname)) return startUrl.href;
    }
    return "";
  }

  // Bounces counted in session storage. Throws when the storage cannot be used or holds a record
  // that is not JSON; the caller then falls back to the counter in the address.
  function bounceWithRecord(target) {
    var now = Date.now();
    var n = 0;
    var stored = window.sessionStorage.getItem(BOUNCE_KEY);
    if (stored !== null) {
      var record = JSON.parse(stored);
      if (
        record &&
        typeof record === "object" &&
        typeof record.t === "number" &&
        now - record.t < BOUNCE_WINDOW_MS &&
        typeof record.n === "number"
      ) {
        n = record.n | 0;
      }
    }
    if (n >= MAX_BOUNCES) return;
    window.sessionStorage.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: now }));
    window.location.replace(target);
  }

  function bounceWithAddressCounter(here, target) {
    try {
      var match = /[?&]plb=(\d*)/.exec(here);
      var seen = match ? Number(match[1]) | 0 : 0;
      if (seen >= MAX_FALLBACK_BOUNCES) return;
      var next = new URL(target);
      next.searchParams.set(FALLBACK_KEY, String(seen + 1));
      window.location.replace(next.href);
    } catch (e) {
      // The window stays where it is.
    }
  }

  window.__plScopeTarget = scopeTarget;
  try {
    if (window.top !== window) return;
    var start = window.__PL_PANEL_URL;
    if (typeof start !== "string" || !start) return;
    var here = window.location.href;
    var referrer = "";
    try {
      referrer = document.referrer || "";
    } catch (e) {
      referrer = "";
    }
    var target = scopeTarget(start, here, referrer);
    if (!target) return;
    try {
      bounceWithRecord(target);
    } catch (e) {
      bounceWithAddressCounter(here, target);
    }
  } catch (e) {
    // The guard never breaks the page: any error leaves it where it is.
  }
})();

// ---- Block 3: the store install bridge --------------------------------------------------------
// On the store panel's page, answers the page's window messages
// ({pelunVaresk: 1, op, ...}) with the shell's store commands: downloads stream into the shell's
// store slot in base64 chunks with progress replies, installs run without a save dialog, and
// installed programs are listed and started. Replies ({pelunVareskReply: 1, op, ...}) go back to
// the same window, for the page's own origin only.
(function () {
  "use strict";

  const STORE_PATH = "/app/varesk-desktop";
  const PLATFORM_DOMAIN = "@PELUN_DOMAIN@";
  const CHUNK_BYTES = 2 * 1024 * 1024;
  const SLICE_BYTES = 0x8000;
  const PROGRESS_MS = 500;
  const CATALOGUE_TOLERANCE = 4096;
  // https, any number of sub-domain labels, the platform domain, then the path.
  const PLATFORM_ADDRESS = new RegExp(
    "^https://(?:[a-z0-9-]+\\.)*" + PLATFORM_DOMAIN.replace(/\./g, "\\.") + "/",
    "i",
  );

  const path = typeof location === "object" && location ? String(location.pathname) : "";
  if (path !== STORE_PATH && !path.startsWith(STORE_PATH + "/")) return;
  if (!window.__SHELL__ && !window.__SHELL_INTERNALS__) return;

  // Install jobs by the page's key: {cancelled, controller}.
  const jobs = new Map();

  function invoke(command, args) {
    try {
      const api = window.__SHELL__;
      if (api && typeof api.invoke === "function") return api.invoke(command, args);
      const inner = window.__SHELL_INTERNALS__;
      if (inner && typeof inner.invoke === "function") return inner.invoke(command, args);
    } catch (e) {
      return Promise.reject(e);
    }
    return Promise.reject(new Error("no shell"));
  }

  function reply(op, fields) {
    window.postMessage(Object.assign({ pelunVareskReply: 1, op: op }, fields), location.origin);
  }

  function given(value) {
    return value !== undefined && value !== null;
  }

  function reasonOf(error) {
    return error && error.message ? error.message : String(error);
  }

  // The last segment of the address before its query, or the key with ".exe" for an address that
  // ends with "/"; percent escapes decoded (a malformed one throws).
  function fileName(url, key) {
    const segments = url.split("?")[0].split("/");
    const last = segments[segments.length - 1];
    return decodeURIComponent(last === "" ? String(key) + ".exe" : last);
  }

  // Base64 of the bytes. Where the engine encodes typed arrays itself that is used: it gives the
  // same text several times faster. Otherwise the text of one character per byte is built a slice
  // at a time, so that no call gets more arguments than the engine allows, and encoded with btoa.
  function base64(bytes) {
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    let text = "";
    for (let at = 0; at < bytes.length; at += SLICE_BYTES) {
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + SLICE_BYTES));
    }
    return btoa(text);
  }

  function joined(pieces, length) {
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const piece of pieces) {
      bytes.set(piece, at);
      at += piece.length;
    }
    return bytes;
  }

  // Streams the response body into the store slot; gives the bytes received.
  async function download(key, job, response, total, started) {
    const reader = response.body.getReader();
    let pieces = [];
    let buffered = 0;
    let received = 0;
    let reportedAt = started;
    let reportedReceived = 0;
    // Note: the body is read on while chunks are on their way, and a chunk is sent while the one
    // before it is still being written, rather than each read waiting for the chunk before it:
    // the shell then always has the next chunk at hand and its work overlaps the download, which
    // keeps the transfer near the download's own speed. The shell writes a page's commands in the
    // order they were sent, so the chunks still reach the file one after another; at most two are
    // on their way while a third is read, and the first failure among them fails the job.
    let sending = Promise.resolve();
    function flush() {
      if (buffered === 0) return sending;
      const data = base64(joined(pieces, buffered));
      pieces = [];
      buffered = 0;
      const sent = invoke("pelun_varesk_chunk", { data: data });
      sending = sending.then(() => sent);
      // A job that ends for another reason while chunks are on their way leaves no unhandled
      // rejection behind; the job itself still sees a chunk's failure when it waits for it.
      sent.catch(function () {});
      sending.catch(function () {});
      return sending;
    }
    for (;;) {
      const piece = await reader.read();
      if (job.cancelled) throw new Error("cancelled");
      if (piece.done) {
        await flush();
        return received;
      }
      pieces.push(piece.value);
      buffered += piece.value.length;
      received += piece.value.length;
      const now = performance.now();
      if (now - reportedAt >= PROGRESS_MS) {
        const rate = ((received - reportedReceived) * 1000) / (now - reportedAt);
        reportedAt = now;
        reportedReceived = received;
        reply("progress", { key: key, received: received, total: total, rate: rate });
      }
      if (buffered >= CHUNK_BYTES) {
        // Sent at once; the body is read on once the chunk before this one is written.
        const before = sending;
        flush();
        await before;
      }
    }
  }

  async function install(request) {
    const key = request.key;
    const url = given(request.url) ? String(request.url) : "";
    if (!PLATFORM_ADDRESS.test(url)) {
      reply("state", { key: key, state: "failed", reason: "not a Pelun address" });
      return;
    }
    const job = {
      cancelled: false,
      controller: typeof AbortController === "function" ? new AbortController() : null,
    };
    jobs.set(key, job);
    let name;
    try {
      name = fileName(url, key);
    } catch (error) {
      // Note: a malformed percent escape in the last segment ends the job here, reported like
      // every other failure, rather than escaping the message handler with the job left behind.
      jobs.delete(key);
      reply("state", { key: key, state: "failed", reason: reasonOf(error) });
      return;
    }
    reply("state", { key: key, state: "downloading" });
    const size = Number(request.size) || 0;
    let result;
    try {
      const response = await fetch(url, {
        credentials: "include",
        signal: job.controller ? job.controller.signal : undefined,
      });
      const started = performance.now();
      if (!response.ok || !response.body) throw new Error("download " + response.status);
      const total = Number(response.headers.get("content-length")) || size;
      await invoke("pelun_varesk_begin", { filename: name, total: total === 0 ? null : total });
      const received = await download(key, job, response, total, started);
      reply("progress", { key: key, received: received, total: total || received, rate: 0 });
      reply("state", { key: key, state: "verifying" });
      if (size !== 0 && Math.abs(received - size) > CATALOGUE_TOLERANCE) {
        throw new Error("size differs from the catalogue");
      }
      reply("state", { key: key, state: "installing" });
      const kind = given(request.kind) && request.kind !== "" ? request.kind : null;
      result = await invoke("pelun_varesk_install", { kind: kind });
    } catch (error) {
      const cancelled = job.cancelled;
      jobs.delete(key);
      invoke("pelun_varesk_cancel", {}).catch(function () {});
      const state = cancelled ? "cancelled" : "failed";
      reply("state", { key: key, state: state, reason: reasonOf(error) });
      return;
    }
    jobs.delete(key);
    if (result && result.exit === 0) {
      reply("state", { key: key, state: "installed", path: given(result.path) ? result.path : "" });
    } else {
      const exit = result && result.exit !== undefined ? result.exit : "?";
      reply("state", { key: key, state: "failed", reason: "installer exit " + exit });
    }
  }

  function cancel(key) {
    const job = jobs.get(key);
    if (!job) return;
    job.cancelled = true;
    try {
      if (job.controller) job.controller.abort();
    } catch (e) {
      // An abort that throws changes nothing: the flag alone stops the job at its next read.
    }
  }

  function handle(request) {
    switch (request.op) {
      case "hello":
        reply("hello", { ok: true });
        break;
      case "installed":
        invoke("pelun_varesk_installed", {}).then(
          (apps) => reply("installed", { id: request.id, apps: given(apps) ? apps : [] }),
          () => reply("installed", { id: request.id, apps: [] }),
        );
        break;
      case "launch": {
        const target = given(request.path) ? String(request.path) : "";
        invoke("pelun_varesk_launch", { path: target }).then(
          () => reply("launched", { id: request.id }),
          (error) => reply("launched", { id: request.id, error: String(error) }),
        );
        break;
      }
      case "cancel":
        cancel(request.key);
        break;
      case "install":
        install(request);
        break;
      default:
        break;
    }
  }

  window.addEventListener("message", function (event) {
    const data = event.data;
    if (event.source !== window || !data || typeof data !== "object") return;
    if (data.pelunVaresk === 1) handle(data);
  });
  reply("hello", { ok: true });
})();
