// What the page's origin kept from earlier loads, reported as {test: "storage", mark, cookies}
// before this load changes anything: the local-storage mark and the cookies a script can see.
// With keep=1 in the query the page then stores the mark and a script-visible cookie, so that a
// later load tells whether the browsing data was cleared in between.
(function () {
  "use strict";
  const KEY = "pelun.e2e.mark";
  const found = { mark: localStorage.getItem(KEY), cookies: document.cookie };
  if (new URLSearchParams(location.search).get("keep")) {
    localStorage.setItem(KEY, "kept");
    document.cookie = "pelun_e2e_seen=1; path=/; Secure";
  }
  pelunReport(Object.assign({ test: "storage", host: location.host, href: location.href }, found));
})();
