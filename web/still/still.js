// SPDX-License-Identifier: MIT
// A still's side: the frames grown a slice at a time (web/still/WebStill.cpp), then
// the picture shown at one canvas pixel a device pixel. The canvas says which frame it
// shows once it shows it.
"use strict";

function nivraStill(options) {
  document.body.dataset.mode = "still";
  const problem = Module.ccall("WebStillStart", "string", ["string", "string", "string"],
    ["seed", "frame", "size"].map((name) => nivraOption(options, name)));
  if (problem) {
    nivraFail(problem);
    return;
  }
  const grow = () => {
    if (Module._WebStillGrow(25) > 0) {
      nivraSoon(grow);
      return;
    }
    Module._WebStillShow();
    const canvas = document.getElementById("Glow");
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = canvas.width / ratio + "px";
    canvas.style.height = canvas.height / ratio + "px";
    canvas.dataset.frame = options.get("frame");
  };
  grow();
}
