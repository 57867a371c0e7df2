// SPDX-License-Identifier: MIT
// The page as people meet it, in real Chromium: it loads clean from a server and from
// the disk, its stills are the render tool's frames byte for byte, the window answers
// the mouse, the keyboard and the accessibility tree as the desktop one does, and the
// full-page glow covers the viewport, regrows and starts anew.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  canvasPixels, fileBase, launch, renderedFrame, screenPixel, sleep, startServer, watchedPage,
} from "./harness.mjs";

let browser, server;
before(async () => {
  server = await startServer();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Opens `address` (relative to the page) from the server or the disk.
async function open(address, { from = "server", viewport = { width: 800, height: 600 }, ratio = 1 } = {}) {
  const base = from === "server" ? server.base : fileBase;
  const page = await watchedPage(browser, base);
  await page.setViewport({ ...viewport, deviceScaleFactor: ratio });
  await page.goto(base + "index.html" + address, { waitUntil: "load" });
  return page;
}

async function openWindow(options) {
  const page = await open("", options);
  await page.waitForSelector("#Form1[data-ready]");
  return page;
}

// A hash of the client area's pixels, to tell frames apart.
const clientPicture = (page) => page.evaluate(() => {
  const c = document.getElementById("Canvas");
  const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let hash = 0, lit = 0;
  for (let i = 0; i < data.length; i += 4) {
    hash = (hash * 31 + data[i] + data[i + 1] * 7 + data[i + 2] * 13 + data[i + 3]) | 0;
    if (data[i + 3] && (data[i] || data[i + 1] || data[i + 2])) lit++;
  }
  return { hash, lit };
});

const state = (page) => page.evaluate(() => ({
  plus: !document.getElementById("Button3").disabled,
  minus: !document.getElementById("Button4").disabled,
  panel: !document.getElementById("Panel1").hidden,
  focus: document.activeElement?.id || "",
}));

const pixelAt = (page, id, x, y) => page.evaluate((id, x, y) =>
  Array.from(document.getElementById(id).getContext("2d").getImageData(x, y, 1, 1).data), id, x, y);

describe("the page loads clean", () => {
  for (const from of ["server", "file"]) {
    for (const [way, address, ready] of [
      ["the window", "", "#Form1[data-ready]"],
      ["the full page", "#saver", "#Glow[data-glows]"],
      ["a still", "?seed=5&frame=40", "#Glow[data-frame]"],
    ]) {
      test(`${way} from the ${from}: no console error, failed request or request outside its folder`, async () => {
        const page = await open(address, { from });
        await page.waitForSelector(ready, { timeout: 10000 });
        await sleep(300);
        assert.deepEqual(page.problems, []);
        await page.close();
      });
    }
  }

  test("the server saw only the page's own files", () => {
    const files = new Set(server.requests.map((url) => new URL(url, "http://x").pathname));
    assert.deepEqual([...files].sort(), ["/emblem.png", "/index.html", "/nivra.js"].filter((f) => files.has(f)).sort());
    assert.ok(files.has("/index.html") && files.has("/nivra.js"));
  });

  test("bad options are said on the page, and nothing runs", async () => {
    for (const [address, words] of [
      ["?seed=x&frame=3", /seed: "x"/],
      ["?seed=1&frame=0", /frame: "0"/],
      ["?seed=1&frame=2&size=3x9", /size: "3x9"/],
      ["?saver&cycle=-1", /cycle: "-1"/],
    ]) {
      const page = await open(address);
      await page.waitForSelector("#Failure:not([hidden])");
      assert.match(await page.$eval("#Failure", (p) => p.textContent), words);
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });
});

describe("a still is the render tool's frame", () => {
  const cases = [
    [0, 1, "252x252"],
    [0, 200, "252x252"],
    [1, 37, "252x252"],
    [4294967295, 90, "333x251"], // the width rounds down to 332
    [77, 150, "101x7"],
    [12345, 60, "1920x1080"],
  ];
  for (const [seed, frames, size] of cases) {
    test(`seed ${seed}, frame ${frames}, ${size}`, async () => {
      const page = await open(`?seed=${seed}&frame=${frames}&size=${size}`);
      await page.waitForSelector(`#Glow[data-frame="${frames}"]`, { timeout: 60000 });
      const shown = await canvasPixels(page, "Glow");
      const expected = renderedFrame(seed, frames, size);
      const [w, h] = size.split("x").map(Number);
      assert.equal(shown.width, Math.floor(w / 4) * 4);
      assert.equal(shown.height, h);
      assert.ok(shown.data.equals(expected), "the canvas differs from nivra-render's frame");
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }

  test("a still opened from the disk is the same frame", async () => {
    const page = await open("?seed=9&frame=25", { from: "file" });
    await page.waitForSelector('#Glow[data-frame="25"]');
    assert.ok((await canvasPixels(page, "Glow")).data.equals(renderedFrame(9, 25, "252x252")));
    await page.close();
  });
});

describe("the window as people meet it", () => {
  test("\"+\" makes the glow appear; \"-\" stops it and shows the emblem and the link", async () => {
    const page = await openWindow();
    assert.deepEqual(await state(page), { plus: true, minus: false, panel: false, focus: "" });
    const form = await page.$eval("#Form1", (f) => f.getBoundingClientRect().toJSON());
    assert.deepEqual([form.width, form.height], [276, 252]);
    assert.deepEqual([form.left + form.width / 2, form.top + form.height / 2], [400, 300], "the form is not centred");
    await page.click("#Button3");
    await page.waitForFunction(() => !document.getElementById("Button4").disabled);
    await sleep(500);
    const lit = await clientPicture(page);
    assert.ok(lit.lit > 1000, `only ${lit.lit} lit pixels`);
    assert.deepEqual(await pixelAt(page, "Canvas", 126, 126), [255, 255, 255, 255]); // the white core
    await sleep(200);
    assert.notEqual((await clientPicture(page)).hash, lit.hash, "the glow does not grow");

    await page.click("#Button4");
    await sleep(300);
    const s = await state(page);
    assert.equal(s.plus, true);
    assert.equal(s.minus, false);
    assert.equal(s.panel, true);
    assert.equal((await clientPicture(page)).lit, 0, "a frame is shown after \"-\"");
    const emblem = await page.$eval("#Image1", (img) => [img.complete, img.naturalWidth, img.naturalHeight,
      img.getBoundingClientRect().width]);
    assert.deepEqual(emblem, [true, 184, 79, 184]);
    const link = await page.$eval("#Label1", (a) => [a.href, a.target, a.rel, a.textContent,
      a.getBoundingClientRect().width > 0]);
    assert.deepEqual(link, ["https://velmo.example/nivra", "_blank", "noopener", "https://velmo.example/nivra", true]);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test("\"+\" again, at once after \"-\", grows a glow again", async () => {
    const page = await openWindow();
    await page.click("#Button3");
    await sleep(400);
    await page.evaluate(() => {
      document.getElementById("Button4").click();
      document.getElementById("Button3").click(); // before the stopped animation has returned
    });
    await sleep(300);
    assert.deepEqual(await state(page), { plus: false, minus: true, panel: false, focus: "Button4" });
    const first = await clientPicture(page);
    assert.ok(first.lit > 1000);
    await sleep(200);
    assert.notEqual((await clientPicture(page)).hash, first.hash, "the glow does not grow");
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  for (const ratio of [1.5, 2]) {
    test(`at a device pixel ratio of ${ratio} the glow is made in device pixels`, async () => {
      const page = await openWindow({ ratio });
      const size = Math.round(252 * ratio);
      assert.deepEqual(await page.$eval("#Canvas", (c) => [c.width, c.height]), [Math.round(276 * ratio), size]);
      await page.click("#Button3");
      await sleep(500);
      const centre = Math.floor(size / 2);
      assert.deepEqual(await pixelAt(page, "Canvas", centre, centre), [255, 255, 255, 255]);
      assert.deepEqual((await screenPixel(page, 400 - 138 + 252 / 2, 300 - 126 + 126)).slice(0, 3), [255, 255, 255]);
      await page.close();
    });
  }

  test("the keyboard: Tab, Space, Enter, and \"+\" and \"-\" in the main row and on the keypad", async () => {
    const page = await openWindow();
    await page.keyboard.press("Tab");
    assert.equal((await state(page)).focus, "Button3");
    await page.keyboard.press("Space");
    await page.waitForFunction(() => !document.getElementById("Button4").disabled);
    assert.equal((await state(page)).focus, "Button4", "the focus passes from \"+\" to \"-\"");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => !document.getElementById("Panel1").hidden);
    assert.deepEqual(await state(page), { plus: true, minus: false, panel: true, focus: "Button3" });
    await page.keyboard.press("Tab");
    assert.equal((await state(page)).focus, "Label1", "Tab passes over the disabled \"-\" to the link");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    assert.equal((await state(page)).focus, "Button3");

    for (const [start, stop] of [["+", "-"], ["NumpadAdd", "NumpadSubtract"]]) {
      await page.keyboard.press(start);
      await page.waitForFunction(() => !document.getElementById("Button4").disabled);
      await sleep(100);
      assert.ok((await clientPicture(page)).lit > 0, `${start} shows no glow`);
      await page.keyboard.press(stop);
      await page.waitForFunction(() => !document.getElementById("Panel1").hidden);
      assert.equal((await clientPicture(page)).lit, 0);
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test("a held Enter is one press", async () => {
    const page = await openWindow();
    await page.focus("#Button3");
    await page.keyboard.down("Enter");
    for (let i = 0; i < 8; i++) {
      await sleep(40);
      await page.keyboard.down("Enter"); // the key's repeats
    }
    await page.keyboard.up("Enter");
    await sleep(200);
    assert.deepEqual(await state(page), { plus: false, minus: true, panel: false, focus: "Button4" },
      "the repeats pressed \"-\" too");
    await page.close();
  });

  test("the accessibility tree: named buttons described with their keys, a link, no \"@\"", async () => {
    const page = await openWindow();
    const cdp = await page.createCDPSession();
    const tree = async () => (await cdp.send("Accessibility.getFullAXTree")).nodes.filter((n) => !n.ignored);
    const find = (nodes, role, name) => nodes.find((n) => n.role?.value === role && n.name?.value === name);
    const property = (node, name) => node.properties?.find((p) => p.name === name)?.value.value;

    let nodes = await tree();
    const start = find(nodes, "button", "Start the glow");
    const stop = find(nodes, "button", "Stop the glow");
    assert.ok(start && stop, "the buttons and their names");
    assert.match(start.description?.value ?? "", /The \+ key presses it/);
    assert.match(stop.description?.value ?? "", /The - key presses it/);
    assert.equal(property(start, "disabled"), undefined);
    assert.equal(property(stop, "disabled"), true);
    assert.ok(!nodes.some((n) => /@/.test(n.name?.value ?? "")), "a node named \"@\"");

    await page.click("#Button3");
    await sleep(200);
    await page.click("#Button4");
    await sleep(100);
    nodes = await tree();
    assert.equal(property(find(nodes, "button", "Start the glow"), "disabled"), undefined);
    assert.equal(property(find(nodes, "button", "Stop the glow"), "disabled"), true);
    const link = find(nodes, "link", "https://velmo.example/nivra");
    assert.ok(link, "the link and its name");
    assert.equal(property(link, "url"), "https://velmo.example/nivra");
    assert.ok(find(nodes, "image", "Velmo: the maker's emblem, a burst of light beside the name Velmo"));
    assert.ok(!nodes.some((n) => /@/.test(n.name?.value ?? "")));
    await page.close();
  });

  test("the glow still grows after the tab was hidden and shown", async () => {
    const page = await openWindow();
    await page.click("#Button3");
    await sleep(300);
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.visibilityState === "hidden");
    await sleep(300);
    await page.bringToFront();
    await page.waitForFunction(() => document.visibilityState === "visible");
    await sleep(200);
    const before = (await clientPicture(page)).hash;
    await sleep(300);
    assert.notEqual((await clientPicture(page)).hash, before, "the glow stands still");
    assert.equal((await state(page)).minus, true);
    await other.close();
    await page.close();
  });

  test("while the glow runs, no task holds the page's thread past 50 ms", async () => {
    const page = await openWindow();
    await page.evaluate(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
        .observe({ type: "longtask" });
    });
    await page.click("#Button3");
    await sleep(3000);
    assert.equal((await state(page)).minus, true);
    assert.deepEqual(await page.evaluate(() => window.longTasks), []);
    await page.close();
  });
});

describe("the full-page glow", () => {
  for (const viewport of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
    for (const ratio of [1, 2]) {
      test(`${viewport.width} × ${viewport.height} at ratio ${ratio}: covered, the white core in the middle`, async () => {
        const page = await open("#saver", { viewport, ratio });
        await page.waitForSelector("#Glow[data-glows]");
        await sleep(1500);
        const [rect, canvas] = await page.$eval("#Glow", (c) => [c.getBoundingClientRect().toJSON(),
          [c.width, c.height]]);
        assert.ok(rect.left <= 0 && rect.top <= 0, `the glow starts at ${rect.left}, ${rect.top}`);
        assert.ok(rect.right >= viewport.width && rect.bottom >= viewport.height,
          `the glow ends at ${rect.right}, ${rect.bottom}`);
        // Each glow pixel covers whole device pixels: the scale is the saver's own.
        const scale = Math.ceil(Math.min(viewport.width, viewport.height) * ratio / 300);
        assert.ok(Math.abs(rect.width * ratio - canvas[0] * scale) < 0.01, "not scaled by the saver's scale");
        const centre = await screenPixel(page, viewport.width / 2, viewport.height / 2);
        assert.deepEqual(centre.slice(0, 3), [255, 255, 255]);
        assert.deepEqual(page.problems, []);
        await page.close();
      });
    }
  }

  test("a resize regrows it", async () => {
    const page = await open("#saver", { viewport: { width: 1280, height: 720 } });
    await page.waitForSelector("#Glow[data-glows]");
    await sleep(500);
    const before = await page.$eval("#Glow", (c) => [c.width, c.height, c.dataset.glows]);
    await page.setViewport({ width: 900, height: 1000, deviceScaleFactor: 1 });
    await page.waitForFunction((n) => document.getElementById("Glow").dataset.glows !== n, {}, before[2]);
    const now = await page.$eval("#Glow", (c) => [c.width, c.height]);
    assert.notDeepEqual(now, before.slice(0, 2));
    await sleep(800);
    assert.deepEqual((await screenPixel(page, 450, 500)).slice(0, 3), [255, 255, 255]);
    const rect = await page.$eval("#Glow", (c) => c.getBoundingClientRect().toJSON());
    assert.ok(rect.left <= 0 && rect.top <= 0 && rect.right >= 900 && rect.bottom >= 1000);
    await page.close();
  });

  test("after the cycle's seconds a new dark glow starts", async () => {
    const page = await open("?saver&cycle=2&seed=3", { viewport: { width: 640, height: 480 } });
    await page.waitForSelector('#Glow[data-glows="1"]');
    const [w, h] = await page.$eval("#Glow", (c) => [c.width, c.height]);
    const ring = [Math.floor(w / 2) + 50, Math.floor(h / 2)];
    await sleep(1700);
    assert.notDeepEqual((await pixelAt(page, "Glow", ...ring)).slice(0, 3), [0, 0, 0], "the first glow is not grown");
    await page.waitForSelector('#Glow[data-glows="2"]', { timeout: 3000 });
    assert.deepEqual((await pixelAt(page, "Glow", ...ring)).slice(0, 3), [0, 0, 0], "the new glow is not dark");
    await page.close();
  });

  test("a click asks for the full screen", async () => {
    const page = await open("#saver");
    await page.waitForSelector("#Glow[data-glows]");
    await page.mouse.click(10, 10);
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement, { timeout: 3000 });
    await page.close();
  });
});
