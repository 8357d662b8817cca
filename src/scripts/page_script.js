// The shell's page script. The shell injects it into the top frame of every window it builds, at
// document start of every page load and before any script of the page, behind a short preamble
// that defines window.__PL_PANEL_URL (and, in window "main", window.__PL_BOOT_LANG).
//
// It is made of self-contained blocks, each a function that runs at once, in this order: the
// desktop bridge, the launcher guard and the store install bridge. They share nothing but the
// page's global object, and none of them may break the page: each catches its own errors.

// ---- Block 1: the desktop bridge --------------------------------------------------------------
// Answers the panel's "pelun.tts.*" window messages through the shell's speech commands.
(function () {
  "use strict";
})();

// ---- Block 2: the launcher guard --------------------------------------------------------------
// Sends the window back to its own panel when it lands on the platform launcher's entry page.
(function () {
  "use strict";
})();

// ---- Block 3: the store install bridge --------------------------------------------------------
// (This block comes here, after the launcher guard and before the end of the text.)
