// Posts a test page's findings to the fake platform server, which keeps them for the test
// (GET /__test/reports). Returns the fetch promise; keepalive lets a report made while the page
// is leaving still arrive.
function pelunReport(findings, path) {
  return fetch(path || "/__report", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(findings),
    keepalive: true,
  });
}
window.pelunReport = pelunReport;
