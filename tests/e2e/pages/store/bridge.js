// A store page's side of the store install bridge, driven by the query:
//   steps=[...]   each step, in turn:
//     {post: request}            window.postMessage(request); then wait for its answer: an install
//                                until its job reaches "installed", "failed" or "cancelled"; an
//                                "installed" or "launch" until the reply with its id; a "hello"
//                                until the next hello; anything else, and every request without
//                                pelunVaresk 1, for `wait` ms (500)
//     {post, cancelOn: "progress"|"downloading"}   an install that the page cancels when the job
//                                first reports that
//     {frame: URL, wait: ms}     adds an iframe of URL (it posts to this window) and waits
//     {fetch: URL}               fetches URL as the bridge does (credentials included), reads
//                                the body to its end and drops it
//   then reports {test: "store-bridge", path, replies, steps}: every bridge reply with its
//   arrival time (ms since this script ran) and its keys in order, and each step's start and end
//   times (and for a fetch the bytes read);
//   then=URL      afterwards, goes on to URL
(function () {
  "use strict";
  const begun = performance.now();
  const replies = [];
  let waiters = [];
  function keep(at, data) {
    if (!data || typeof data !== "object" || data.pelunVareskReply !== 1) return;
    const entry = { at: at - begun, keys: Object.keys(data), data: data };
    replies.push(entry);
    const ready = waiters.filter((w) => w.test(data));
    waiters = waiters.filter((w) => !w.test(data));
    ready.forEach((w) => w.resolve(entry));
  }
  // Replies that came before this script: the page's first inline script kept them.
  for (const [at, data] of window.__storeEarly || []) keep(at, data);
  window.__storeEarly = null;
  window.addEventListener("message", (event) => keep(performance.now(), event.data));
  document.cookie = "pelun_store=yes; path=/; Secure; SameSite=Lax";

  function next(test, ms) {
    return new Promise((resolve) => {
      const waiter = { test: test, resolve: resolve };
      waiters.push(waiter);
      setTimeout(() => {
        waiters = waiters.filter((w) => w !== waiter);
        resolve({ timedOut: true });
      }, ms);
    });
  }
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const TERMINAL = ["installed", "failed", "cancelled"];

  async function plainFetch(url) {
    const reader = (await fetch(url, { credentials: "include" })).body.getReader();
    let bytes = 0;
    for (;;) {
      const piece = await reader.read();
      if (piece.done) return { bytes: bytes };
      bytes += piece.value.length;
    }
  }

  async function run(step) {
    if (step.fetch) return plainFetch(step.fetch);
    if (step.frame) {
      const frame = document.createElement("iframe");
      frame.src = step.frame;
      document.body.appendChild(frame);
      return sleep(step.wait || 1500);
    }
    const request = step.post;
    let answer;
    if (request.pelunVaresk !== 1) {
      // The bridge must not answer this one: give it the time it would have needed.
      answer = sleep(step.wait || 500);
    } else if (request.op === "install") {
      answer = next((d) => d.op === "state" && d.key === request.key && TERMINAL.includes(d.state), 60000);
      if (step.cancelOn) {
        const wanted = (d) =>
          d.key === request.key && (step.cancelOn === "progress" ? d.op === "progress" : d.state === step.cancelOn);
        next(wanted, 60000).then(() => window.postMessage({ pelunVaresk: 1, op: "cancel", key: request.key }, "*"));
      }
    } else if (request.op === "installed" || request.op === "launch") {
      const op = request.op === "launch" ? "launched" : "installed";
      answer = next((d) => d.op === op && d.id === request.id, 20000);
    } else if (request.op === "hello") {
      answer = next((d) => d.op === "hello", 5000);
    } else {
      answer = sleep(step.wait || 500);
    }
    window.postMessage(request, "*");
    return answer;
  }

  async function main() {
    const steps = JSON.parse(new URLSearchParams(location.search).get("steps") || "[]");
    // Give the bridge's hello at start time to arrive before the first step.
    await sleep(300);
    const timed = [];
    for (const step of steps) {
      const started = performance.now() - begun;
      const outcome = await run(step);
      timed.push({ started: started, ended: performance.now() - begun, bytes: outcome && outcome.bytes });
    }
    await sleep(200);
    await pelunReport({ test: "store-bridge", path: location.pathname, replies: replies, steps: timed });
    const then = new URLSearchParams(location.search).get("then");
    if (then) location.href = JSON.parse(then);
  }
  window.addEventListener("load", () => main());
})();
