// Calls the store's shell commands as the query says and reports what each call gave:
//   steps=[...]   each step in turn: [command, args] waits for that call; {together: [[c, a], ...]}
//                 starts every call at once and waits for them all; {report: name} posts
//                 {test: "store-step", name} and waits until the test posts
//                 {test: "store-go", name} (so a test can change files between calls)
//   then reports {test: "store-commands", results: [{command, ok, value | error}, ...]}.
(function () {
  "use strict";
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function call(command, args) {
    try {
      return { command: command, ok: true, value: await window.__SHELL__.invoke(command, args) };
    } catch (e) {
      return { command: command, ok: false, error: e };
    }
  }

  async function go(name) {
    await pelunReport({ test: "store-step", name: name });
    for (;;) {
      const reports = await (await fetch("/__test/reports")).json();
      if (reports.some((r) => r.body && r.body.test === "store-go" && r.body.name === name)) return;
      await sleep(100);
    }
  }

  async function main() {
    const steps = JSON.parse(new URLSearchParams(location.search).get("steps") || "[]");
    const results = [];
    for (const step of steps) {
      if (Array.isArray(step)) {
        results.push(await call(step[0], step[1]));
      } else if (step.together) {
        results.push(...(await Promise.all(step.together.map(([c, a]) => call(c, a)))));
      } else if (step.report) {
        await go(step.report);
      }
    }
    await pelunReport({ test: "store-commands", results: results });
  }
  window.addEventListener("load", () => main());
})();
