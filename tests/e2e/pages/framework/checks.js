// Helpers of the framework's end-to-end pages: named checks collected into one report.
window.fwChecks = (function () {
  const results = {};
  function record(name, ok, detail) {
    results[name] = { ok: !!ok, detail: detail === undefined ? null : detail };
  }
  function expectEqual(name, actual, expected) {
    const a = JSON.stringify(actual);
    const e = JSON.stringify(expected);
    record(name, a === e, a === e ? null : { actual: a, expected: e });
  }
  async function expectReject(name, promise, text) {
    try {
      const value = await promise;
      record(name, false, { resolved: value });
    } catch (e) {
      record(name, typeof e === "string" && e === text, { rejected: e, type: typeof e, expected: text });
    }
  }
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  async function until(fn, ms) {
    for (let waited = 0; waited < ms; waited += 20) {
      if (fn()) return true;
      await sleep(20);
    }
    return fn();
  }
  return { results, record, expectEqual, expectReject, sleep, until };
})();
