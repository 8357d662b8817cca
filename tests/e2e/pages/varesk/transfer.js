// Drives the download slot commands from a page, step by step, as its query says:
//   steps=[step, ...], each one of
//     ["listen"]                         listen to "pelun://update-progress"; every payload is
//                                        kept as JSON text (so its key order shows)
//     ["call", command, args]            invoke and keep the outcome
//     ["random", command, bytes, size]   send that many random bytes through the chunk command
//                                        in chunks of `size`; keeps every outcome and the
//                                        SHA-256 (hex) of all the bytes
//     ["events", n]                      wait (up to 20 s) until n progress events have come
//     ["signal", name]                   report {test: "signal", name} with the outcomes so far
//     ["wait", name]                     wait until the test reports {test: "go", name}
// and finally reports {test: "transfer", results, events}. Every outcome carries the time at
// which its reply came (Date.now()).
(function () {
  "use strict";
  const params = new URLSearchParams(location.search);
  const steps = JSON.parse(params.get("steps") || "[]");
  const shell = window.__SHELL__;
  const results = [];
  const events = [];

  async function invoke(command, args) {
    try {
      const value = await shell.invoke(command, args);
      return { command, ok: true, value: value === undefined ? "undefined" : value, t: Date.now() };
    } catch (e) {
      return { command, ok: false, error: e, t: Date.now() };
    }
  }

  function base64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return btoa(text);
  }

  function randomBytes(count) {
    const bytes = new Uint8Array(count);
    for (let i = 0; i < count; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
    return bytes;
  }

  async function hex(digest) {
    return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
  }

  async function random(command, count, size) {
    const all = randomBytes(count);
    const outcomes = [];
    for (let offset = 0; offset < count; offset += size) {
      outcomes.push(await invoke(command, { data: base64(all.subarray(offset, offset + size)) }));
    }
    const sha256 = await hex(await crypto.subtle.digest("SHA-256", all));
    return { command, random: count, outcomes, sha256 };
  }

  function until(condition, ms) {
    return new Promise((resolve) => {
      const started = Date.now();
      const check = async () => {
        if (await condition()) return resolve(true);
        if (Date.now() - started > ms) return resolve(false);
        setTimeout(check, 50);
      };
      check();
    });
  }

  async function told(name) {
    const reports = await (await fetch("/__test/reports")).json();
    return reports.some((r) => r.body && r.body.test === "go" && r.body.name === name);
  }

  async function run() {
    if (!shell) return pelunReport({ test: "transfer", error: "no page API" });
    for (const step of steps) {
      const [kind, ...rest] = step;
      if (kind === "listen") {
        await shell.event.listen("pelun://update-progress", (e) => events.push(JSON.stringify(e.payload)));
      } else if (kind === "call") {
        results.push(await invoke(rest[0], rest[1]));
      } else if (kind === "random") {
        results.push(await random(rest[0], rest[1], rest[2]));
      } else if (kind === "events") {
        await until(() => events.length >= rest[0], 20000);
      } else if (kind === "signal") {
        await pelunReport({ test: "signal", name: rest[0], results });
      } else if (kind === "wait") {
        await until(() => told(rest[0]), 30000);
      }
    }
    await pelunReport({ test: "transfer", results, events });
  }

  run().catch((e) => pelunReport({ test: "transfer", error: String(e) }));
})();
