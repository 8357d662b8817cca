// The shell's page script. The shell injects it into the top frame of every window it builds, at
// document start of every page load and before any script of the page, behind a short preamble
// that defines window.__PL_PANEL_URL (and, in window "main", window.__PL_BOOT_LANG).
//
// It is made of self-contained blocks, each a function that runs at once. They share nothing but
// the page's global object, and none of them may break the page: each catches its own errors.
