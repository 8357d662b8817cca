// The application's initialisation script in the framework's end-to-end tests. It records that
// it ran, how often, and whether the framework's page API was already there.
window.__FW_INIT = (window.__FW_INIT || 0) + 1;
window.__FW_INIT_SAW_API = typeof window.__SHELL__;
window.__FW_INIT_BEFORE_PAGE = !window.__FW_PAGE_STARTED;
