// SPDX-License-Identifier: MIT
// The page's shared start-up: once the module is ready, the address chooses the way
// in: "#saver" or "?saver" the full-page glow, "?seed=S&frame=N" a still, and
// anything else the window. Bad options are said on the page, and nothing runs.
"use strict";

// The module's log goes to the console, its failures onto the page as well.
Module.print = (text) => console.log(text);
Module.printErr = (text) => console.warn(text);
Module.onAbort = (what) => nivraFail("the glow stopped: " + what);
Module.onRuntimeInitialized = () => nivraStart(new URL(location.href));

function nivraStart(address) {
  const options = address.searchParams;
  if (address.hash === "#saver" || options.has("saver")) {
    nivraSaver(options);
  } else if (options.has("seed") || options.has("frame")) {
    nivraStill(options);
  } else {
    nivraWindow();
  }
}

// Shows what is wrong instead of a way in.
function nivraFail(message) {
  document.body.dataset.mode = "failed";
  const alert = document.getElementById("Failure");
  alert.textContent = "nivra: " + message;
  alert.hidden = false;
}

// The address's option `name`, or null when it has none.
function nivraOption(options, name) {
  return options.has(name) ? options.get(name) : null;
}

// Resolves after the browser's next display frame has been shown, in a task of its
// own: a message to the page itself, which no timer's clamp delays.
const nivraAfterFrame = (() => {
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  return (then) => {
    requestAnimationFrame((time) => {
      waiting.push(() => then(time));
      channel.port2.postMessage(0);
    });
  };
})();

// Runs `then` in a task of its own, soon.
const nivraSoon = (() => {
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  return (then) => {
    waiting.push(then);
    channel.port2.postMessage(0);
  };
})();
