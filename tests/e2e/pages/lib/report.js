// Posts a test page's findings to the fake platform server, which keeps them for the test
// (GET /__test/reports). Returns the fetch promise; keepalive lets a report made while the page
// is leaving still arrive.
function pelunReport(findings, path) {
  // fetch refuses an address with a user name or password, and a relative path takes them from
  // a page whose own address has them; the report goes to the same place without them.
  const target = new URL(path || "/__report", location.href);
  target.username = "";
  target.password = "";
  return fetch(target.href, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(findings),
    keepalive: true,
  });
}
window.pelunReport = pelunReport;
