// The store install bridge of the page script as the program embeds it, run under Node in a
// stand-in store page: the shell's commands, the download's body and the clock are the test's.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const test = require("node:test");
const vm = require("node:vm");

const SCRIPT = fs.readFileSync(process.env.PELUN_PAGE_SCRIPT, "utf8");
const ORIGIN = "https://web.pelun.io";
const STORE = "/app/varesk-desktop";
const FILE = ORIGIN + "/store/files/pelun-x.AppImage";
const MiB = 1024 * 1024;

// Values made inside the page's context, as plain values of this one.
const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

// A store page: `commands` answers the shell commands by name (a value, or a function of the
// arguments that returns one or throws); `pieces` is the download's body, each piece read
// `step` ms of the page's clock after the one before.
function storePage(options = {}) {
  const clock = { now: 1000 };
  const calls = [];
  const replies = [];
  const fetched = [];
  const listeners = [];
  const commands = Object.assign(
    {
      pelun_varesk_begin: (a) => "/tmp/pelun-varesk/" + a.filename,
      pelun_varesk_chunk: () => 0,
      pelun_varesk_install: { exit: 0, path: "/home/u/Applications/pelun-x.AppImage" },
      pelun_varesk_cancel: null,
    },
    options.commands,
  );
  const api = {
    invoke(command, args) {
      calls.push([command, plain(args)]);
      const answer = commands[command];
      try {
        return Promise.resolve(typeof answer === "function" ? answer(args) : answer);
      } catch (e) {
        return Promise.reject(e);
      }
    },
  };
  let self = null;
  const page = {
    calls,
    replies,
    fetched,
    clock,
    shellPresent: options.shell !== false,
    post(data, source) {
      for (const fn of listeners) fn({ source: source === undefined ? self : source, data: data });
    },
    states: (key) => replies.filter((r) => r.op === "state" && r.key === key).map((r) => r.state),
    last: (key) => replies.filter((r) => r.op === "state" && r.key === key).pop(),
    chunks: () => calls.filter(([c]) => c === "pelun_varesk_chunk").map(([, a]) => Buffer.from(a.data, "base64")),
  };
  const sandbox = {
    location: { pathname: options.path || STORE, origin: ORIGIN },
    performance: { now: () => clock.now },
    btoa: (text) => Buffer.from(text, "latin1").toString("base64"),
    AbortController,
    Promise,
    Uint8Array,
    addEventListener: (type, fn) => {
      if (type === "message") listeners.push(fn);
    },
    postMessage: (message, target) => {
      assert.equal(target, ORIGIN);
      replies.push(plain(message));
    },
    fetch: (url, init) => {
      fetched.push([url, init]);
      const pieces = (options.pieces || [new Uint8Array([1, 2, 3])]).slice();
      const headers = options.headers || {};
      const response = {
        ok: (options.status || 200) < 300,
        status: options.status || 200,
        headers: { get: (name) => (name in headers ? headers[name] : null) },
        body: {
          getReader: () => ({
            read: () => {
              if (options.onRead) options.onRead(page);
              clock.now += options.step || 0;
              const value = pieces.shift();
              return Promise.resolve(value === undefined ? { done: true } : { done: false, value });
            },
          }),
        },
      };
      return Promise.resolve(response);
    },
  };
  Object.defineProperty(sandbox, "__SHELL__", { get: () => (page.shellPresent ? api : undefined) });
  vm.createContext(sandbox);
  // The page's window is the context's own global object, as a browser's is.
  self = vm.runInContext("globalThis.window = globalThis", sandbox);
  vm.runInContext(SCRIPT, sandbox);
  // The other blocks listen to messages too; the bridge shows itself by its hello.
  page.active = replies.some((r) => r.op === "hello");
  return page;
}

// Lets every pending promise of the page run.
const settle = () => new Promise((resolve) => setImmediate(resolve));
async function install(page, request) {
  page.post(Object.assign({ pelunVaresk: 1, op: "install", key: "k", url: FILE }, request));
  for (let i = 0; i < 200; i++) await settle();
}

test("activation", async (t) => {
  await t.test("the store path and paths below it get the bridge and its hello", () => {
    for (const path of [STORE, STORE + "/", STORE + "/apps/3"]) {
      const page = storePage({ path });
      assert.ok(page.active, path);
      assert.deepEqual(page.replies, [{ pelunVareskReply: 1, op: "hello", ok: true }]);
    }
  });
  await t.test("other paths and pages without the shell's API get nothing", () => {
    for (const options of [{ path: STORE + "-beta" }, { path: "/app/varesk-deskto" }, { path: "/" }, { shell: false }]) {
      const page = storePage(options);
      assert.equal(page.active, false, JSON.stringify(options));
      assert.deepEqual(page.replies, []);
    }
  });
});

test("a shell command channel that is gone fails the job with \"no shell\"", async () => {
  const page = storePage();
  page.shellPresent = false;
  await install(page);
  assert.deepEqual(page.states("k"), ["downloading", "failed"]);
  assert.equal(page.last("k").reason, "no shell");
});

test("chunks carry 2 MiB and more of buffered reads, the last one the rest", async () => {
  const pieces = [0, 1, 2, 3, 4].map((n) => new Uint8Array(MiB).fill(n + 1));
  pieces.push(new Uint8Array(100).fill(9));
  const page = storePage({ pieces });
  await install(page);
  const chunks = page.chunks();
  assert.deepEqual(chunks.map((c) => c.length), [2 * MiB, 2 * MiB, MiB + 100]);
  assert.deepEqual(Buffer.concat(chunks), Buffer.concat(pieces.map((p) => Buffer.from(p))));
  assert.equal(page.last("k").state, "installed");
});

test("progress comes at most every 500 ms of the page's clock, with its rate", async () => {
  const pieces = Array.from({ length: 7 }, () => new Uint8Array(1000));
  const page = storePage({ pieces, step: 200, headers: { "content-length": "7000" } });
  await install(page);
  const progress = page.replies.filter((r) => r.op === "progress").map((r) => [r.received, r.total, r.rate]);
  // Reads end at 200, 400, ... ms after the response; the first period starts with the response.
  assert.deepEqual(progress, [[3000, 7000, 5000], [6000, 7000, 5000], [7000, 7000, 0]]);
  assert.deepEqual(Object.keys(page.replies.find((r) => r.op === "progress")),
                   ["pelunVareskReply", "op", "key", "received", "total", "rate"]);
});

test("the catalogue size and the announced total", async (t) => {
  const body = [new Uint8Array(10000)];
  const length = { "content-length": "10000" };
  const cases = [
    ["received within 4096 of the size", { size: 10000 + 4096 }, length, "installed", 10000],
    ["received 4097 short of the size", { size: 10000 + 4097 }, length, "failed", 10000],
    ["received 4097 over the size", { size: 10000 - 4097 }, length, "failed", 10000],
    ["no content-length: the size is the total", { size: 12000 }, {}, "installed", 12000],
    ["content-length 0: the size is the total", { size: 12000 }, { "content-length": "0" }, "installed", 12000],
    ["neither: the total is not given", {}, {}, "installed", null],
  ];
  for (const [name, request, headers, state, total] of cases) {
    await t.test(name, async () => {
      const page = storePage({ pieces: body.slice(), headers });
      await install(page, request);
      assert.equal(page.last("k").state, state);
      if (state === "failed") assert.equal(page.last("k").reason, "size differs from the catalogue");
      const begin = page.calls.find(([c]) => c === "pelun_varesk_begin")[1];
      assert.deepEqual(begin, { filename: "pelun-x.AppImage", total: total });
    });
  }
});

test("install results and kinds", async (t) => {
  const cases = [
    ["exit 0 without a path", { exit: 0 }, {}, { state: "installed", path: "" }, null],
    ["a non-zero exit", { exit: 100 }, { kind: "" }, { state: "failed", reason: "installer exit 100" }, null],
    ["no result", undefined, { kind: "AppImage" }, { state: "failed", reason: "installer exit ?" }, "AppImage"],
  ];
  for (const [name, result, request, expected, kind] of cases) {
    await t.test(name, async () => {
      const page = storePage({ commands: { pelun_varesk_install: result } });
      await install(page, request);
      const last = page.last("k");
      for (const [key, value] of Object.entries(expected)) assert.equal(last[key], value, key);
      assert.deepEqual(page.calls.find(([c]) => c === "pelun_varesk_install")[1], { kind: kind });
      assert.ok(!page.calls.some(([c]) => c === "pelun_varesk_cancel"), "no cancel after an install result");
    });
  }
});

test("failures after the download started cancel the store slot", async (t) => {
  await t.test("a cancel request stops the job at its next read", async () => {
    const pieces = [new Uint8Array(10), new Uint8Array(10), new Uint8Array(10)];
    let reads = 0;
    const onRead = (page) => {
      if (++reads === 2) page.post({ pelunVaresk: 1, op: "cancel", key: "k" });
    };
    const page = storePage({ pieces, onRead });
    await install(page);
    assert.deepEqual(page.states("k"), ["downloading", "cancelled"]);
    assert.equal(page.last("k").reason, "cancelled");
    assert.equal(page.calls.at(-1)[0], "pelun_varesk_cancel");
  });
  await t.test("a command's rejection text is the reason", async () => {
    const page = storePage({
      commands: {
        pelun_varesk_install: () => {
          throw "incomplete download";
        },
      },
    });
    await install(page);
    assert.deepEqual(page.last("k"), { pelunVareskReply: 1, op: "state", key: "k", state: "failed", reason: "incomplete download" });
    assert.equal(page.calls.at(-1)[0], "pelun_varesk_cancel");
  });
  await t.test("a chunk that fails, while the next one is on its way, fails the job", async () => {
    let chunks = 0;
    const full = "No space left on device (os error 28)";
    const page = storePage({
      pieces: [0, 1, 2, 3].map(() => new Uint8Array(2 * MiB)),
      commands: {
        pelun_varesk_chunk: () => {
          if (++chunks === 2) throw full;
          return chunks * 2 * MiB;
        },
      },
    });
    await install(page);
    assert.deepEqual(page.last("k"), { pelunVareskReply: 1, op: "state", key: "k", state: "failed", reason: full });
    assert.ok(!page.calls.some(([c]) => c === "pelun_varesk_install"));
    assert.equal(page.calls.at(-1)[0], "pelun_varesk_cancel");
  });
  await t.test("a response that is not successful", async () => {
    const page = storePage({ status: 503 });
    await install(page);
    assert.equal(page.last("k").reason, "download 503");
    assert.deepEqual(page.fetched[0][1].credentials, "include");
  });
});

test("file names from the address", async (t) => {
  const cases = [
    ["last segment before the query", ORIGIN + "/a/b/Pelun%20Chat.AppImage?v=2/x", "Pelun Chat.AppImage"],
    ["an address ending with a slash", ORIGIN + "/store/", "k.exe"],
  ];
  for (const [name, url, filename] of cases) {
    await t.test(name, async () => {
      const page = storePage();
      await install(page, { url });
      assert.equal(page.calls.find(([c]) => c === "pelun_varesk_begin")[1].filename, filename);
    });
  }
  await t.test("a malformed percent escape fails the job before anything is fetched", async () => {
    const page = storePage();
    await install(page, { url: ORIGIN + "/store/bad%E0%A4%A.AppImage" });
    assert.deepEqual(page.states("k"), ["failed"]);
    assert.ok(page.last("k").reason.length > 0);
    assert.deepEqual(page.fetched, []);
    assert.deepEqual(page.calls, []);
  });
});

test("the address test", async (t) => {
  const cases = [
    ["the platform domain itself", "https://pelun.io/x", true],
    ["sub-domains, any letter case", "HTTPS://A.b-2.PELUN.IO/x", true],
    ["plain http", "http://web.pelun.io/x", false],
    ["an explicit port", "https://web.pelun.io:443/x", false],
    ["a domain that only contains it", "https://pelun.io.foreign.test/x", false],
    ["a domain that only ends with it", "https://foreignpelun.io/x", false],
    ["no path", "https://web.pelun.io", false],
    ["user information", "https://u@web.pelun.io/x", false],
  ];
  for (const [name, url, passes] of cases) {
    await t.test(name, async () => {
      const page = storePage();
      await install(page, { url });
      assert.equal(page.fetched.length, passes ? 1 : 0);
      if (!passes) assert.deepEqual(page.states("k"), ["failed"]);
      if (!passes) assert.equal(page.last("k").reason, "not a Pelun address");
    });
  }
});

test("the installed list: the shell's array, or an empty one", async (t) => {
  const apps = [{ key: "a.AppImage", location: "/h/Applications/a.AppImage", name: "a", version: "" }];
  const cases = [
    ["the shell's list", apps, apps],
    ["a missing result", null, []],
    ["a failed call", () => {
      throw "the list task failed";
    }, []],
  ];
  for (const [name, answer, expected] of cases) {
    await t.test(name, async () => {
      const page = storePage({ commands: { pelun_varesk_installed: answer } });
      page.post({ pelunVaresk: 1, op: "installed", id: 4 });
      await settle();
      assert.deepEqual(page.replies.at(-1), { pelunVareskReply: 1, op: "installed", id: 4, apps: expected });
    });
  }
});

test("messages from another window are ignored", async () => {
  const page = storePage();
  page.post({ pelunVaresk: 1, op: "hello" }, {});
  page.post({ pelunVaresk: 1, op: "hello" }, null);
  page.post({ pelunVaresk: true, op: "hello" });
  page.post("pelunVaresk");
  await settle();
  assert.equal(page.replies.length, 1);
});
