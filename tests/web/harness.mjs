// SPDX-License-Identifier: MIT
// What the page's tests share: the built page served on 127.0.0.1 by a server of the
// test's own, Debian's Chromium driven through the DevTools protocol, and a watch on
// each page for console errors, failed requests and requests outside its folder.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { extname, join, normalize, sep } from "node:path";
import { pathToFileURL } from "node:url";
import { spawnSync } from "node:child_process";
import puppeteer from "puppeteer-core";

export const pageDir = process.env.NIVRA_PAGE;
export const renderTool = process.env.NIVRA_RENDER;
const chromium = process.env.NIVRA_CHROMIUM || "/usr/bin/chromium";
if (!pageDir || !existsSync(join(pageDir, "index.html"))) {
  throw new Error("NIVRA_PAGE must name the built page's folder (build/web/web/page)");
}
if (!renderTool || !existsSync(renderTool)) {
  throw new Error("NIVRA_RENDER must name the native nivra-render the stills are held to "
    + "(cmake --preset release && cmake --build --preset release --target nivra-render)");
}

const types = { ".html": "text/html", ".js": "text/javascript", ".png": "image/png" };

// Serves the page's folder, and nothing outside it, on 127.0.0.1; every request's
// path is kept in `requests`.
export async function startServer() {
  const requests = [];
  const server = createServer(async (request, response) => {
    requests.push(request.url);
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(pageDir, path === sep ? "index.html" : path);
    if (!file.startsWith(pageDir + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}/`;
  return { base, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}

export const fileBase = pathToFileURL(pageDir + sep).href;

// Chromium as the machine's network allows; the sandbox needs a user other than root.
export async function launch() {
  const args = [
    "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync",
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: chromium, headless: true, args });
}

// A new tab whose console errors, failed requests and requests outside `base` are
// kept in its `problems`.
export async function watchedPage(browser, base) {
  const page = await browser.newPage();
  page.problems = [];
  page.on("console", (message) => {
    if (message.type() === "error") page.problems.push(`console error: ${message.text()}`);
  });
  page.on("pageerror", (error) => page.problems.push(`uncaught: ${error.message}`));
  page.on("requestfailed", (request) => page.problems.push(`failed: ${request.url()} ${request.failure()?.errorText}`));
  page.on("response", (response) => {
    if (response.status() >= 400) page.problems.push(`status ${response.status()}: ${response.url()}`);
  });
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(base) && !url.startsWith("data:")) page.problems.push(`outside its folder: ${url}`);
  });
  return page;
}

// Frame `frames` of seed `seed` at `size` (WxH) as the render tool writes it last,
// in its PAM form: RGBA, rows top-down, the width rounded down to a multiple of 4. The
// frames before it are skipped, which the tool computes as any other, only unwritten.
export function renderedFrame(seed, frames, size) {
  const run = spawnSync(renderTool, ["--seed", String(seed), "--skip", String(frames - 1), "--frames", "1",
    "--size", size, "--format", "pam"], { maxBuffer: 1 << 28 });
  if (run.status !== 0) throw new Error(`nivra-render failed (${run.status}): ${run.stderr}`);
  const end = run.stdout.indexOf("ENDHDR\n");
  if (end < 0) throw new Error("nivra-render wrote no PAM header");
  return run.stdout.subarray(end + 7);
}

// The canvas of that id as its pixels: width, height and RGBA bytes.
export async function canvasPixels(page, id) {
  const { width, height, data } = await page.evaluate((id) => {
    const canvas = document.getElementById(id);
    const image = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    let text = "";
    for (let i = 0; i < image.data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, image.data.subarray(i, i + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, data: btoa(text) };
  }, id);
  return { width, height, data: Buffer.from(data, "base64") };
}

// The screen as Chromium shows it: the pixel at (x, y) CSS pixels, read off a
// screenshot of the viewport (device pixels).
export async function screenPixel(page, x, y) {
  const shot = await page.screenshot({ encoding: "base64" });
  return page.evaluate(async (shot, x, y) => {
    const image = new Image();
    image.src = "data:image/png;base64," + shot;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const ratio = window.devicePixelRatio;
    return Array.from(context.getImageData(Math.floor(x * ratio), Math.floor(y * ratio), 1, 1).data);
  }, shot, x, y);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
