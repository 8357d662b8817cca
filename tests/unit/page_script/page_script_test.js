// The page script as the program embeds it, run under Node with a small stand-in for the
// browser window: scopeTarget over its cases and the launcher guard's bounce rules. The script's
// path comes from PELUN_PAGE_SCRIPT (the build's embedded copy).
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const test = require("node:test");
const vm = require("node:vm");

const SCRIPT = fs.readFileSync(process.env.PELUN_PAGE_SCRIPT, "utf8");
const PANEL = "https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15";
const ROOT = "https://web.pelun.io/";

// Session storage that keeps its items, or throws on every use ("broken").
function storage(kind, items = {}) {
  if (kind === "broken") {
    const fail = () => {
      throw new Error("SecurityError: storage disabled");
    };
    return { getItem: fail, setItem: fail };
  }
  const map = new Map(Object.entries(items));
  return {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => map.set(k, String(v)),
    map,
  };
}

// Runs the script once in a fresh global, as a page load would. `options.window` reuses the
// global of an earlier run (a second run in the same document).
function runScript(options) {
  const clock = options.clock || { now: 1_800_000_000_000 };
  const replaced = options.replaced || [];
  const sandbox = options.window || {};
  if (!options.window) {
    sandbox.window = sandbox;
    sandbox.URL = URL;
    sandbox.Date = { now: () => clock.now };
    sandbox.addEventListener = () => {};
    sandbox.document = { referrer: options.referrer || "" };
    sandbox.location = {
      href: options.here,
      origin: new URL(options.here).origin,
      replace: (address) => replaced.push(address),
    };
    sandbox.sessionStorage = options.storage || storage("working");
    sandbox.top = options.framed ? {} : sandbox;
    if ("panelUrl" in options) sandbox.__PL_PANEL_URL = options.panelUrl;
    vm.createContext(sandbox);
  }
  vm.runInContext(SCRIPT, sandbox);
  return { window: sandbox, replaced, clock };
}

const scopeTarget = runScript({ here: ROOT, framed: true }).window.__plScopeTarget;

test("scopeTarget", async (t) => {
  const cases = [
    ["root of the platform host", PANEL, ROOT, "", PANEL],
    ["root without its slash", PANEL, "https://web.pelun.io", "", PANEL],
    ["/index.html", PANEL, "https://web.pelun.io/index.html", "", PANEL],
    ["/index.htm", PANEL, "https://web.pelun.io/index.htm?x=1", "", PANEL],
    ["/home", PANEL, "https://web.pelun.io/home", "", PANEL],
    ["/home/ is not an entry path", PANEL, "https://web.pelun.io/home/", "", ""],
    ["the panel itself", PANEL, "https://web.pelun.io/app/email", "", ""],
    ["under the panel", PANEL, "https://web.pelun.io/app/email/inbox/3", ROOT, ""],
    ["a panel whose name only begins with the own one", PANEL,
     "https://web.pelun.io/app/emailbox", ROOT, PANEL],
    ["another host", PANEL, "https://pelun.io/", "", ""],
    ["another port", PANEL, "https://web.pelun.io:8443/", "", ""],
    ["another scheme", PANEL, "http://web.pelun.io/", "", ""],
    ["root with auth", PANEL, "https://web.pelun.io/?auth=1", "", ""],
    ["/home with an empty ticket", PANEL, "https://web.pelun.io/home?ticket=", "", ""],
    ["every kept key", PANEL, null, "", ""],
    ["a kept key in another case is not kept", PANEL, "https://web.pelun.io/?Auth=1", "", PANEL],
    ["start at the browser panel", "https://web.pelun.io/app/browser", ROOT, "", ""],
    ["start at the browser panel's page", "https://web.pelun.io/app/browser/x", ROOT, "", ""],
    ["start without a panel segment", "https://web.pelun.io/app/", ROOT, "", ""],
    ["start with an empty segment", "https://web.pelun.io/app//x", ROOT, "", ""],
    ["start outside /app/", "https://web.pelun.io/mail/email", ROOT, "", ""],
    ["start that does not parse", "web.pelun.io/app/email", ROOT, "", ""],
    ["here that does not parse", PANEL, "not an address", "", ""],
    ["another panel reached from the launcher", PANEL, "https://web.pelun.io/app/chat",
     "https://web.pelun.io/index.html", PANEL],
    ["another panel reached from a panel page", PANEL, "https://web.pelun.io/app/chat",
     "https://web.pelun.io/app/drive", ""],
    ["another panel reached from a foreign launcher", PANEL, "https://web.pelun.io/app/chat",
     "https://pelun.io/", ""],
    ["referrer that does not parse", PANEL, "https://web.pelun.io/app/chat", "::", ""],
    ["start written back by the parser", "HTTPS://WEB.Pelun.IO:443/app/email?a=%41#f", ROOT, "",
     "https://web.pelun.io/app/email?a=%41#f"],
  ];
  for (const [name, start, here, referrer, expected] of cases) {
    await t.test(name, () => {
      if (here === null) {
        for (const key of ["auth", "next", "redirect", "share", "pelun_sso", "signin", "login", "ticket"]) {
          assert.equal(scopeTarget(start, ROOT + "?" + key, referrer), "", key);
        }
        return;
      }
      assert.equal(scopeTarget(start, here, referrer), expected);
    });
  }
});

test("launcher guard", async (t) => {
  const record = (s) => JSON.parse(s.map.get("pelun.scope.bounce"));

  await t.test("bounces three times in a row, then stays", () => {
    const s = storage("working");
    const clock = { now: 1_800_000_000_000 };
    const replaced = [];
    for (let i = 0; i < 4; i++) {
      runScript({ here: ROOT, panelUrl: PANEL, storage: s, clock, replaced });
      clock.now += 14_999;
    }
    assert.deepEqual(replaced, [PANEL, PANEL, PANEL]);
    // The stay does not renew the record: 15000 ms after the last bounce the chain starts again.
    const lastBounce = 1_800_000_000_000 + 2 * 14_999;
    assert.equal(s.map.get("pelun.scope.bounce"), JSON.stringify({ n: 3, t: lastBounce }));
    clock.now = lastBounce + 15_000;
    runScript({ here: ROOT, panelUrl: PANEL, storage: s, clock, replaced });
    assert.deepEqual(replaced, [PANEL, PANEL, PANEL, PANEL]);
    assert.deepEqual(record(s), { n: 1, t: clock.now });
  });

  await t.test("bounces again once 15000 ms have passed", () => {
    const clock = { now: 1_800_000_000_000 };
    const s = storage("working", { "pelun.scope.bounce": JSON.stringify({ n: 3, t: clock.now - 15_000 }) });
    const { replaced } = runScript({ here: ROOT, panelUrl: PANEL, storage: s, clock });
    assert.deepEqual(replaced, [PANEL]);
    assert.deepEqual(record(s), { n: 1, t: clock.now });
  });

  await t.test("a record without numbers counts from zero", () => {
    for (const stored of ['{"n":"3","t":1800000000000}', '{"n":3}', "[3]", "null", '"x"']) {
      const s = storage("working", { "pelun.scope.bounce": stored });
      const { replaced } = runScript({ here: ROOT, panelUrl: PANEL, storage: s });
      assert.deepEqual(replaced, [PANEL], stored);
      assert.equal(record(s).n, 1, stored);
    }
  });

  await t.test("the count is read as a 32-bit integer", () => {
    const now = 1_800_000_000_000;
    const cases = [[2.9, 3], [4294967297, 2], [-1, 0]];
    for (const [n, next] of cases) {
      const s = storage("working", { "pelun.scope.bounce": JSON.stringify({ n, t: now }) });
      const { replaced } = runScript({ here: ROOT, panelUrl: PANEL, storage: s, clock: { now } });
      assert.deepEqual(replaced, [PANEL], String(n));
      assert.equal(record(s).n, next, String(n));
    }
  });

  await t.test("without usable session storage the address carries the count", () => {
    const cases = [
      ["no plb", ROOT, PANEL + "&plb=1"],
      ["plb 1", ROOT + "?plb=1", PANEL + "&plb=2"],
      ["plb 2", ROOT + "?plb=2", null],
      ["plb 7", ROOT + "?x=1&plb=7", null],
      ["plb without digits", ROOT + "?plb=", PANEL + "&plb=1"],
      ["plb only in the fragment after a question mark", ROOT + "#?plb=2", null],
      ["plb not after ? or &", ROOT + "?xplb=2", PANEL + "&plb=1"],
    ];
    for (const [name, here, expected] of cases) {
      const { replaced } = runScript({ here, panelUrl: PANEL, storage: storage("broken") });
      assert.deepEqual(replaced, expected ? [expected] : [], name);
    }
  });

  await t.test("a stored value that is not JSON falls back to the address counter", () => {
    const s = storage("working", { "pelun.scope.bounce": "{not json" });
    const { replaced } = runScript({ here: ROOT, panelUrl: PANEL, storage: s });
    assert.deepEqual(replaced, [PANEL + "&plb=1"]);
  });

  await t.test("the fallback replaces a plb that the target carries", () => {
    const start = "https://web.pelun.io/app/email?plb=9&x=1";
    const { replaced } = runScript({ here: ROOT + "?plb=1", panelUrl: start, storage: storage("broken") });
    assert.deepEqual(replaced, ["https://web.pelun.io/app/email?plb=2&x=1"]);
  });

  await t.test("never redirects", () => {
    const cases = [
      ["a framed page", { framed: true, panelUrl: PANEL }],
      ["no panel address", {}],
      ["an empty panel address", { panelUrl: "" }],
      ["a panel address that is not a text", { panelUrl: { href: PANEL } }],
      ["a page of the panel", { panelUrl: PANEL, here: PANEL }],
    ];
    for (const [name, options] of cases) {
      const s = storage("working");
      const { replaced } = runScript(Object.assign({ here: ROOT, storage: s }, options));
      assert.deepEqual(replaced, [], name);
      assert.equal(s.map.size, 0, name);
    }
  });

  await t.test("a second run in the same document does nothing", () => {
    const s = storage("working");
    const first = runScript({ here: ROOT, panelUrl: PANEL, storage: s });
    runScript({ window: first.window, replaced: first.replaced });
    assert.deepEqual(first.replaced, [PANEL]);
    assert.equal(record(s).n, 1);
  });

  await t.test("sets its globals", () => {
    const { window } = runScript({ here: ROOT, framed: true });
    assert.equal(window.__PL_SCOPE_GUARD__, true);
    assert.equal(typeof window.__plScopeTarget, "function");
    assert.equal(window.__PELUN_DESKTOP__, true);
    assert.equal(window.__PELUN_DESKTOP_BRIDGE_INSTALLED__, true);
  });
});
