// Times Node's `new URL(input, base)` over the conformance inputs, and prints it beside our
// parser's time from url_bench's JSON output.
//   node node_bench.js URLTESTDATA.json OURS.json
'use strict';
const fs = require('fs');

const [dataPath, oursPath] = process.argv.slice(2);
const all = JSON.parse(fs.readFileSync(dataPath, 'utf8'))
  .filter((item) => typeof item === 'object')
  .map((item) => [item.input, item.base === null || item.base === undefined ? undefined : item.base]);
const parsing = all.filter(([input, base]) => URL.canParse(input, base));

function round(inputs) {
  let total = 0;
  for (const [input, base] of inputs) {
    try {
      total += new URL(input, base).href.length;
    } catch {
      // Failure is a result too; our parser reports it as nullopt.
    }
  }
  return total;
}

let sink = 0;
// Nanoseconds per URL: after a warm-up that lets the JIT compile the loop, the best of several
// rounds of about a quarter second each.
function time(inputs) {
  const warmUntil = process.hrtime.bigint() + 500_000_000n;
  while (process.hrtime.bigint() < warmUntil) sink += round(inputs);
  let best = Infinity;
  for (let r = 0; r < 8; ++r) {
    let rounds = 0;
    const start = process.hrtime.bigint();
    let now = start;
    while (now - start < 250_000_000n) {
      sink += round(inputs);
      ++rounds;
      now = process.hrtime.bigint();
    }
    best = Math.min(best, Number(now - start) / rounds / inputs.length);
  }
  return best;
}

// The best repetition of one of our benchmarks.
const ourRuns = JSON.parse(fs.readFileSync(oursPath, 'utf8')).benchmarks
  .filter((b) => b.run_type === 'iteration');
function ours(name) {
  return Math.min(...ourRuns.filter((b) => b.name.startsWith(name + '/')).map((b) => b.ns_per_url));
}

const rows = [
  ['all conformance inputs', all.length, ours('BM_ParseConformanceInputs'), time(all)],
  ['inputs that parse', parsing.length, ours('BM_ParseParsingInputs'), time(parsing)],
];
console.log(`Node ${process.version}, checksum ${sink % 1000}`);
for (const [name, count, us, node] of rows) {
  console.log(`${name} (${count}): whatwg_url ${us.toFixed(1)} ns per URL, ` +
              `new URL() ${node.toFixed(1)} ns per URL, ours / node = ${(us / node).toFixed(3)}`);
}
