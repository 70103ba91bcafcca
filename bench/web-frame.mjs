// What a frame costs the web page in Chromium, beside the native
// kestrino-render's frame of the same scene, in one run:
//   node bench/web-frame.mjs SITE KESTRINO_RENDER [WxH] [FRAMES]
// (after `npm ci --prefix tests/web`, which brings playwright-core). Both
// draw the default settings' scene (5 balls of radius 100, Phong) for seed
// 5; the page's figure is its own mean over the frames (the scene's step
// and the conversion of its rectangles for the canvas, KestrinoFrameMs),
// the native one what kestrino-render prints. The page then runs as many
// frames more back to back, canvas and all, as kestrino-render runs its.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const tests = path.join(here, "..", "tests", "web");
const { chromium } = createRequire(path.join(tests, "package.json"))("playwright-core");
const { ChromiumArgs, findChromium, serve } = await import(path.join(tests, "support.mjs"));

const [site, render, size = "1920x1080", frames = "300"] = process.argv.slice(2);
const [width, height] = size.split("x").map(Number);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "kestrino-bench-"));

const server = await serve(path.resolve(site));
const browser = await chromium.launch({ executablePath: findChromium(), args: ChromiumArgs });
try {
  const page = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: 1 });
  const origin = `http://127.0.0.1:${server.address().port}`;
  await page.goto(`${origin}/?seed=5&size=${size}&frames=${frames}`);
  await page.waitForSelector("html[data-done=true]", { state: "attached", timeout: 600000 });
  const web = await page.evaluate(() => window.Module._KestrinoFrameMs());
  const blit = await page.evaluate(() => window.Module._KestrinoBlitMs());
  // The same scene's next frames back to back, as kestrino-render runs its.
  const backToBack = await page.evaluate((n) => window.Module._KestrinoFramesBackToBack(n), Number(frames));
  const native = execFileSync(render, ["--settings", path.join(work, "none.ini"), "--size", size,
    "--seed", "5", "--frames", frames, "--every", "100000", "--format", "bmp", "--out", work]).toString();
  const nativeMs = Number(/([\d.]+) ms a frame/.exec(native)[1]);
  console.log(`${size}, ${frames} frames: page ${web.toFixed(3)} ms a frame ` +
              `(${blit.toFixed(3)} of it to the canvas), ${backToBack.toFixed(3)} back to back, ` +
              `kestrino-render ${nativeMs.toFixed(3)} ms a frame, ratio ${(web / nativeMs).toFixed(2)}`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
