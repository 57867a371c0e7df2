// SPDX-License-Identifier: MIT
// The full page's side: the viewport in device pixels, one call a display frame into
// the saver's loop (web/saver/WebSaver.cpp), a new glow on a resize, and the full
// screen on a click or a key.
"use strict";

// The canvas, one pixel a glow pixel, laid over the viewport: its top-left corner at
// (left, top) device pixels, each of its pixels `scale` device pixels a side.
function nivraSaverPlace(left, top, scale) {
  const canvas = document.getElementById("Glow");
  const ratio = window.devicePixelRatio || 1;
  canvas.style.left = left / ratio + "px";
  canvas.style.top = top / ratio + "px";
  canvas.style.width = (canvas.width * scale) / ratio + "px";
  canvas.style.height = (canvas.height * scale) / ratio + "px";
}

function nivraViewport() {
  const ratio = window.devicePixelRatio || 1;
  return [Math.round(window.innerWidth * ratio), Math.round(window.innerHeight * ratio)];
}

function nivraSaver(options) {
  document.body.dataset.mode = "saver";
  const [width, height] = nivraViewport();
  const names = ["delay", "cycle", "seed", "scale"];
  const problem = Module.ccall("WebSaverStart", "string", ["number", "number", "string", "string", "string", "string"],
    [width, height, ...names.map((name) => nivraOption(options, name))]);
  if (problem) {
    nivraFail(problem);
    return;
  }
  let size = [width, height];
  let last = 0;
  let interval = 1000 / 60;
  const frame = (time) => {
    if (last && time > last) interval = 0.9 * interval + 0.1 * Math.min(time - last, 100);
    last = time;
    const now = nivraViewport();
    if (now[0] !== size[0] || now[1] !== size[1]) {
      size = now;
      Module._WebSaverResize(now[0], now[1]);
    } else {
      Module._WebSaverFrame(interval);
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const full = () => {
    if (!document.fullscreenElement && document.fullscreenEnabled) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  };
  document.addEventListener("click", full);
  document.addEventListener("keydown", full);
}
