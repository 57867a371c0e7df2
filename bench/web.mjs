// SPDX-License-Identifier: MIT
// The web page's figures, in Debian's Chromium (headless) driven as the tests drive it:
//   - the glow's frame as WebAssembly against the native build, interleaved, in one run;
//   - the window's frames shown a second, and how long "-" takes to show the panel;
//   - processor time of the full-page glow at 1920 × 1080 (every browser process, /proc);
//   - the bytes the page transfers, and the time from navigation to its first frames.
// Usage: node bench/web.mjs [SECONDS [frames]]   (after ./dev web and a release build
// of nivra-frame-time; ./dev bench runs it when build/web is there). "frames" measures
// only the frame; NIVRA_WEB_BUILD names another web build folder than build/web.
import { createServer } from "node:http";
import { readFile, readdir } from "node:fs/promises";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { extname, join } from "node:path";

const root = new URL("..", import.meta.url).pathname;
const puppeteer = createRequire(join(root, "tests/web/package.json"))("puppeteer-core");
const seconds = Number(process.argv[2] || 20);
const rounds = 7; // native and WebAssembly in turn, so that the load weighs on both alike
const build = process.env.NIVRA_WEB_BUILD || join(root, "build/web");
const page = join(build, "web/page");
const benchDir = join(build, "bench");
const native = join(root, "build/release/bench/nivra-frame-time");
const sizes = ["252x252", "1920x1080"];
const frameArgs = ["300", "5", ...sizes];

// The page's folder at /, the benchmark's script at /bench/; bytes sent are counted.
let sent = 0;
const server = createServer(async (request, response) => {
  const path = new URL(request.url, "http://x").pathname;
  if (path === "/bench/") { // an empty page for the frame benchmark's script
    response.writeHead(200, { "Content-Type": "text/html" }).end("<!DOCTYPE html><title>frames</title>");
    return;
  }
  const file = path.startsWith("/bench/") ? join(benchDir, path.slice(7)) : join(page, path === "/" ? "index.html" : path);
  try {
    const body = await readFile(file);
    sent += body.length;
    const type = { ".html": "text/html", ".js": "text/javascript", ".png": "image/png" }[extname(file)];
    response.writeHead(200, { "Content-Type": type || "application/octet-stream" }).end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}/`;

const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--window-size=1920,1080"];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: process.env.NIVRA_CHROMIUM || "/usr/bin/chromium",
  headless: true, args, defaultViewport: null, protocolTimeout: 600000 });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

// Microseconds a frame by size, from "WxH frames us" lines.
const parse = (text) => Object.fromEntries(text.trim().split("\n").map((l) => l.split(" ")).map((f) => [f[0], +f[2]]));

async function wasmFrames() {
  const tab = await browser.newPage();
  const lines = [];
  tab.on("console", (m) => lines.push(m.text()));
  await tab.goto(base + "bench/");
  await tab.evaluate((frameArgs) => new Promise((resolve) => {
    window.Module = { arguments: frameArgs, onExit: resolve, print: (t) => console.log(t) };
    const script = document.createElement("script");
    script.src = "/bench/nivra-frame-time.js";
    document.body.append(script);
  }), frameArgs);
  await tab.close();
  return parse(lines.filter((l) => /^\d+x\d+ /.test(l)).join("\n"));
}

async function frameRatios() {
  const runs = { native: [], wasm: [] };
  for (let round = 0; round < rounds; round++) {
    runs.native.push(parse(execFileSync(native, frameArgs, { encoding: "utf8" })));
    runs.wasm.push(await wasmFrames());
  }
  for (const size of sizes) {
    const n = median(runs.native.map((r) => r[size])), w = median(runs.wasm.map((r) => r[size]));
    console.log(`frame ${size}: native ${n.toFixed(1)} µs, WebAssembly ${w.toFixed(1)} µs, ${(w / n).toFixed(2)}×`);
  }
}

// Counts the canvas uploads, the frames the page shows, from the navigation on.
const countUploads = (tab) => tab.evaluateOnNewDocument(() => {
  window.uploads = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...a) {
    window.uploads.push(performance.now());
    return put.apply(this, a);
  };
});

async function theWindow() {
  const tab = await browser.newPage();
  await countUploads(tab);
  sent = 0;
  await tab.goto(base + "index.html", { waitUntil: "networkidle0" });
  console.log(`bytes transferred by the window's page: ${sent}`);
  await tab.waitForSelector("#Form1[data-ready]");
  await tab.click("#Button3");
  await sleep(1000);
  const n0 = await tab.evaluate(() => window.uploads.length);
  await sleep(5000);
  const n1 = await tab.evaluate(() => window.uploads.length);
  console.log(`window: ${((n1 - n0) / 5).toFixed(1)} frames shown a second`);
  // From the click's input event to the panel shown, and to the frame that shows it.
  const latencies = [];
  for (let i = 0; i < 15; i++) {
    await tab.evaluate(() => {
      window.stopped = new Promise((resolve) => {
        document.getElementById("Button4").addEventListener("click", (event) => {
          const t0 = event.timeStamp;
          queueMicrotask(() => {
            const shown = performance.now();
            requestAnimationFrame(() => resolve([shown - t0, performance.now() - t0]));
          });
        }, { once: true });
      });
    });
    await tab.click("#Button4");
    latencies.push(await tab.evaluate(() => window.stopped));
    await tab.click("#Button3");
    await sleep(300);
  }
  console.log(`"-" click to panel: median ${median(latencies.map((l) => l[0])).toFixed(1)} ms, ` +
    `max ${Math.max(...latencies.map((l) => l[0])).toFixed(1)} ms; to the next frame: median ` +
    `${median(latencies.map((l) => l[1])).toFixed(1)} ms`);
  await tab.close();
}

async function firstFrames() {
  const times = [];
  for (let i = 0; i < 5; i++) {
    const tab = await browser.newPage();
    await countUploads(tab);
    await tab.goto(base + "index.html#saver");
    await tab.waitForFunction(() => window.uploads.length >= 2);
    times.push(await tab.evaluate(() => window.uploads.slice(0, 2)));
    await tab.close();
  }
  console.log(`full page from navigation: dark glow ${median(times.map((t) => t[0])).toFixed(0)} ms, ` +
    `first grown frame ${median(times.map((t) => t[1])).toFixed(0)} ms`);
}

// Clock ticks of the browser and every process under it.
async function browserTicks(pid) {
  const stats = {};
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const text = await readFile(`/proc/${entry}/stat`, "utf8");
      const f = text.slice(text.lastIndexOf(")") + 2).split(" ");
      stats[entry] = { parent: +f[1], ticks: +f[11] + +f[12] };
    } catch {}
  }
  const ours = new Set([String(pid)]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [p, s] of Object.entries(stats)) {
      if (!ours.has(p) && ours.has(String(s.parent))) {
        ours.add(p);
        grew = true;
      }
    }
  }
  return [...ours].reduce((sum, p) => sum + (stats[p]?.ticks || 0), 0);
}

async function fullPageCpu() {
  const [tab] = await browser.pages();
  await tab.setViewport({ width: 1920, height: 1080, deviceScaleFactor: 1 });
  await tab.goto(base + "index.html#saver");
  await sleep(3000);
  const tick = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
  const pid = browser.process().pid;
  const t0 = performance.now(), c0 = await browserTicks(pid);
  await sleep(seconds * 1000);
  const t1 = performance.now(), c1 = await browserTicks(pid);
  const share = (100 * (c1 - c0)) / tick / ((t1 - t0) / 1000);
  console.log(`full page 1920x1080: Chromium's processes ${share.toFixed(1)} % of a core (${seconds} s)`);
}

console.log(`Chromium ${await browser.version()}, ${new Date().toISOString()}`);
await frameRatios();
if (process.argv[3] !== "frames") {
await theWindow();
await firstFrames();
await fullPageCpu();
}
await browser.close();
server.close();
