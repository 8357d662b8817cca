// What a test page of window "main" does, chosen by its query:
//   (always)        report {test: "boot"} with what the injected script defined
//   geo=1           ask for the position, report {test: "geo", outcome}
//   media=1         ask for the microphone, report {test: "media", outcome}
//   calls=[[c,a]..] invoke each command in turn, report {test: "calls", results}
//   bytes=[[c,f]..] invoke each command with a raw byte body, f "typed" (a Uint8Array) or
//                   "buffer" (an ArrayBuffer), report {test: "bytes", results}
//   events=NAME     listen to NAME, emit it through the channel, report {test: "events"}
//   frame=URL       add an iframe of URL (the frame reports for itself)
//   go=URL          when everything else is reported, go to URL
(function () {
  "use strict";
  const params = new URLSearchParams(location.search);
  const early = window.__e2eEarly || {};
  const report = (findings) =>
    pelunReport(Object.assign({ host: location.host, href: location.href }, findings));
  const text = (e) => (e instanceof Error ? e.name + ": " + e.message : String(e));

  function withTimeout(promise, ms, label) {
    return Promise.race([
      promise,
      new Promise((resolve) => setTimeout(() => resolve({ timedOut: label }), ms)),
    ]);
  }

  function boot() {
    return report({
      test: "boot",
      early: early,
      panelUrl: window.__PL_PANEL_URL,
      bootLang: window.__PL_BOOT_LANG,
      title: document.title,
      top: window.top === window,
    });
  }

  function geo() {
    const asked = new Promise((resolve) => {
      if (!navigator.geolocation) return resolve({ outcome: "no-geolocation" });
      navigator.geolocation.getCurrentPosition(
        () => resolve({ outcome: "allowed", detail: "position" }),
        // Code 1 is PERMISSION_DENIED; 2 and 3 mean the request was allowed but no position came.
        (e) => resolve({ outcome: e.code === 1 ? "denied" : "allowed", detail: "code " + e.code }),
        { timeout: 8000, maximumAge: 0 },
      );
    });
    return withTimeout(asked, 12000, "geo").then((r) => report(Object.assign({ test: "geo" }, r)));
  }

  function media() {
    const md = navigator.mediaDevices;
    const asked = md && md.getUserMedia
      ? md.getUserMedia({ audio: true }).then(
          (stream) => {
            stream.getTracks().forEach((t) => t.stop());
            return { outcome: "allowed", detail: "stream" };
          },
          (e) => ({ outcome: e.name === "NotAllowedError" ? "denied" : "other", detail: text(e) }),
        )
      : Promise.resolve({ outcome: "no-media-devices" });
    return withTimeout(asked, 12000, "media").then((r) => report(Object.assign({ test: "media" }, r)));
  }

  async function calls(list, test) {
    const results = [];
    for (const [command, args] of list) {
      const shell = window.__SHELL__;
      if (!shell) {
        results.push({ command, error: "no page API" });
        continue;
      }
      try {
        const value = await shell.invoke(command, args);
        results.push({ command, ok: true, value: value === undefined ? "undefined" : value });
      } catch (e) {
        results.push({ command, ok: false, error: e, type: typeof e });
      }
    }
    return report({ test: test || "calls", results });
  }

  async function events(name) {
    const shell = window.__SHELL__;
    if (!shell) return report({ test: "events", listen: "no page API" });
    let resolveReceived;
    const received = new Promise((resolve) => (resolveReceived = resolve));
    let listen;
    try {
      await shell.event.listen(name, (e) => resolveReceived(e));
      listen = "ok";
    } catch (e) {
      listen = String(e);
    }
    let emit;
    try {
      await shell.invoke("plugin:event|emit", { event: name, payload: { n: 7, text: "\u067e" } });
      emit = "ok";
    } catch (e) {
      emit = String(e);
    }
    const got = await withTimeout(received, 3000, "event");
    return report({ test: "events", listen, emit, received: got });
  }

  async function run() {
    await boot();
    const jobs = [];
    if (params.get("geo")) jobs.push(geo());
    if (params.get("media")) jobs.push(media());
    if (params.get("calls")) jobs.push(calls(JSON.parse(params.get("calls"))));
    if (params.get("bytes")) {
      const body = (form) => (form === "buffer" ? new Uint8Array([1, 2, 3]).buffer : new Uint8Array([1, 2, 3]));
      const list = JSON.parse(params.get("bytes")).map(([c, form]) => [c, body(form)]);
      jobs.push(calls(list, "bytes"));
    }
    if (params.get("events")) jobs.push(events(params.get("events")));
    if (params.get("frame")) {
      const frame = document.createElement("iframe");
      frame.src = params.get("frame");
      document.body.appendChild(frame);
    }
    await Promise.all(jobs);
    if (params.get("go")) location.href = params.get("go");
  }

  run().catch((e) => report({ test: "probe-error", error: text(e) }));
})();
