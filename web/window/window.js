// SPDX-License-Identifier: MIT
// The window's side of the page: its elements' events become the form's events in
// the module (web/window/Pump.cpp), and the pump's wait for a display frame.
"use strict";

const nivraPump = {
  Plus: 1,
  Minus: 2,
  running: false, // a handler's call into the module is in flight
  suspended: false, // and it waits in the pump for a display frame
  queue: [], // events the suspended pump runs when it wakes
  interval: 1000 / 60, // between display frames, in milliseconds, as measured
  last: 0,

  // Hands `event` to the form. While the animation waits in the pump, a handler runs
  // at once, nested in it as in a desktop's message processing; "+" animates itself,
  // and only one stack can wait, so the pump runs it when it wakes.
  deliver(event) {
    if (this.suspended) {
      if (event === this.Plus) this.queue.push(event);
      else Module._WebWindowEvent(event);
      return;
    }
    if (this.running) {
      this.queue.push(event);
      return;
    }
    this.running = true;
    Module.ccall("WebWindowEvent", null, ["number"], [event], { async: true }).then(() => {
      this.running = false;
      const next = this.queue.shift();
      if (next) this.deliver(next);
    });
  },

  // The pump's wait: resolves after the next display frame, with the interval between
  // display frames. A hidden page shows none, and the animation waits with it.
  nextFrame() {
    this.suspended = true;
    return new Promise((resolve) => {
      nivraAfterFrame((time) => {
        if (this.last && time > this.last) {
          this.interval = 0.9 * this.interval + 0.1 * Math.min(time - this.last, 100);
        }
        this.last = time;
        this.suspended = false;
        resolve(this.interval);
      });
    });
  },
};

// The control after `from` in the tab order that can take the focus.
function nivraFocusNext(from) {
  const order = ["Button3", "Button4", "Label1"].map((id) => document.getElementById(id));
  const start = order.indexOf(from);
  for (let i = 1; i <= order.length; i++) {
    const next = order[(start + i) % order.length];
    if (!next.disabled && next.getClientRects().length > 0) {
      next.focus();
      return;
    }
  }
}

function nivraWindow() {
  document.body.dataset.mode = "window";
  const plus = document.getElementById("Button3");
  const minus = document.getElementById("Button4");
  plus.addEventListener("click", () => nivraPump.deliver(nivraPump.Plus));
  minus.addEventListener("click", () => nivraPump.deliver(nivraPump.Minus));
  for (const button of [plus, minus]) {
    // A held Enter repeats its key; a button is pressed once, as on the desktop.
    button.addEventListener("keydown", (event) => {
      if (event.key === "Enter" && event.repeat) event.preventDefault();
    });
  }
  // "+" and "-", in the main row or on the keypad, press their buttons wherever the
  // focus is; a disabled button ignores them, as a click. With Ctrl they are the
  // browser's zoom, and stay so.
  document.addEventListener("keydown", (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key !== "+" && event.key !== "-") return;
    event.preventDefault();
    if (!event.repeat) (event.key === "+" ? plus : minus).click();
  });
  Module._WebWindowOpen(window.devicePixelRatio || 1);
  document.getElementById("Form1").dataset.ready = "1";
}
