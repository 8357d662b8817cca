// Runs each [input, base] through the page's URL parser and returns, as JSON text, an array of
// {href, host, origin} objects, with null where the parser throws.
function probeUrls(cases) {
  return JSON.stringify(cases.map(([input, base]) => {
    try {
      const url = base === undefined ? new URL(input) : new URL(input, base);
      return { href: url.href, host: url.host, origin: url.origin };
    } catch (e) {
      return null;
    }
  }));
}
