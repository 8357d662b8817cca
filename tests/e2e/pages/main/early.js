// The first script of a test page: it notes what the shell's injected script had already defined
// when the page's own scripts began, before anything else of the page runs.
window.__e2eEarly = {
  hasPanelUrl: Object.prototype.hasOwnProperty.call(window, "__PL_PANEL_URL"),
  panelUrl: window.__PL_PANEL_URL,
  hasBootLang: Object.prototype.hasOwnProperty.call(window, "__PL_BOOT_LANG"),
  bootLang: window.__PL_BOOT_LANG,
  shellApi: typeof (window.__SHELL__ && window.__SHELL__.invoke),
  readyState: document.readyState,
  // When the page's first script ran, for the start-up benchmark.
  t: Date.now(),
};
