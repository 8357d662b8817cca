// A page that a test drives step by step. The test posts reports {test: "drive", tag, seq, code}
// to the fake server; the page of that tag (its query's "tag") polls the server's report list,
// runs each new step's code as the body of an async function and reports
// {test: "drive-result", tag, seq, ok, value | error}. On load it reports {test: "drive-ready"}
// with what the shell's injected script gave it. Steps posted before the page loaded are skipped.
(function () {
  "use strict";
  const params = new URLSearchParams(location.search);
  const tag = params.get("tag") || "main";
  const early = window.__e2eEarly || {};
  const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
  let lastSeq = -1;

  async function steps() {
    const response = await fetch("/__test/reports", { cache: "no-store" });
    const reports = await response.json();
    return reports
      .map((r) => r.body)
      .filter((b) => b && b.test === "drive" && b.tag === tag)
      .sort((a, b) => a.seq - b.seq);
  }

  async function run(step) {
    const result = { test: "drive-result", tag, seq: step.seq, href: location.href };
    try {
      const value = await new AsyncFunction(step.code)();
      result.ok = true;
      result.value = value === undefined ? null : value;
    } catch (e) {
      result.ok = false;
      result.error = e instanceof Error ? e.name + ": " + e.message : e;
    }
    await pelunReport(result);
  }

  async function poll() {
    try {
      for (const step of await steps()) {
        if (step.seq <= lastSeq) continue;
        lastSeq = step.seq;
        await run(step);
      }
    } catch (e) {
      // The server answered nothing useful this time; try again.
    }
    setTimeout(poll, 40);
  }

  (async function start() {
    for (const step of await steps()) lastSeq = Math.max(lastSeq, step.seq);
    await pelunReport({
      test: "drive-ready",
      tag,
      href: location.href,
      early,
      panelUrl: window.__PL_PANEL_URL,
      hasPanelUrl: Object.prototype.hasOwnProperty.call(window, "__PL_PANEL_URL"),
      hasBootLang: Object.prototype.hasOwnProperty.call(window, "__PL_BOOT_LANG"),
      desktop: window.__PELUN_DESKTOP__ === true,
      scopeGuard: window.__PL_SCOPE_GUARD__ === true,
      inner: [window.innerWidth, window.innerHeight],
      title: document.title,
    });
    poll();
  })();
})();
