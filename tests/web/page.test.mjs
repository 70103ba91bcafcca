// The web page in Debian's Chromium: its frames against the native
// kestrino-render's, its settings panel, the keys and pointer moves that end
// the saver, and that it asks nothing of any other origin.
//
// KESTRINO_SITE is the built site, KESTRINO_RENDER the native kestrino-render,
// KESTRINO_WORK where frames, and the actual and diff pictures of a failed
// comparison, go. The browser is the chromium on PATH, or KESTRINO_CHROMIUM.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";
import { ChromiumArgs, findChromium, serve } from "./support.mjs";

const Site = process.env.KESTRINO_SITE;
const Render = process.env.KESTRINO_RENDER;
const Work = process.env.KESTRINO_WORK ?? fs.mkdtempSync("/tmp/kestrino-web-");

let server, origin, browser;
const requests = [];
const errors = []; // what the pages threw

before(async () => {
  fs.mkdirSync(Work, { recursive: true });
  server = await serve(path.resolve(Site));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ChromiumArgs,
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A fresh page (its own storage) of Width x Height CSS pixels at one device
// pixel each.
async function newPage(width = 640, height = 400) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  page.on("request", (request) => requests.push(request.url()));
  page.on("pageerror", (error) => errors.push(error.message));
  return page;
}

// The pixels of a canvas as RGBA bytes.
async function canvasPixels(page, selector) {
  return Buffer.from(await page.$eval(selector, (canvas) =>
    Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data)));
}

// A 24-bit BMP as RGBA bytes, top row first.
function readBmp(file) {
  const b = fs.readFileSync(file);
  const offset = b.readUInt32LE(10), width = b.readInt32LE(18), height = b.readInt32LE(22);
  assert.equal(b.readUInt16LE(28), 24);
  const rowBytes = Math.ceil(width * 3 / 4) * 4;
  const rows = Math.abs(height);
  const rgba = Buffer.alloc(width * rows * 4);
  for (let y = 0; y < rows; ++y) {
    const from = offset + (height > 0 ? rows - 1 - y : y) * rowBytes;
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      rgba[i] = b[from + x * 3 + 2];
      rgba[i + 1] = b[from + x * 3 + 1];
      rgba[i + 2] = b[from + x * 3];
      rgba[i + 3] = 255;
    }
  }
  return { width, height: rows, rgba };
}

function writeBmp(file, width, height, rgba) {
  const rowBytes = Math.ceil(width * 3 / 4) * 4;
  const b = Buffer.alloc(54 + rowBytes * height);
  b.write("BM", 0);
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  for (let y = 0; y < height; ++y) {
    const to = 54 + (height - 1 - y) * rowBytes;
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      b[to + x * 3] = rgba[i + 2];
      b[to + x * 3 + 1] = rgba[i + 1];
      b[to + x * 3 + 2] = rgba[i];
    }
  }
  fs.writeFileSync(file, b);
}

// Fails unless Actual equals Expected byte for byte; then leaves the actual
// picture and a diff (differing pixels red, the rest dimmed) in Work.
function assertSamePicture(name, width, height, actual, expected) {
  if (actual.equals(expected)) return;
  const diff = Buffer.alloc(expected.length);
  let differing = 0;
  for (let i = 0; i < expected.length; i += 4) {
    const same = actual.readUInt32LE(i) === expected.readUInt32LE(i);
    if (!same) ++differing;
    diff[i] = same ? expected[i] >> 2 : 255;
    diff[i + 1] = same ? expected[i + 1] >> 2 : 0;
    diff[i + 2] = same ? expected[i + 2] >> 2 : 0;
  }
  if (actual.length === expected.length) {
    writeBmp(path.join(Work, `${name}-actual.bmp`), width, height, actual);
    writeBmp(path.join(Work, `${name}-diff.bmp`), width, height, diff);
  }
  assert.fail(`${name}: ${differing} of ${width * height} pixels differ (sizes ${actual.length}, ` +
              `${expected.length}); pictures in ${Work}`);
}

// The native frame for the same seed, size and settings.
function nativeFrame(name, options) {
  const out = path.join(Work, name);
  fs.rmSync(out, { recursive: true, force: true });
  const args = ["--settings", path.join(Work, "no-settings.ini"), "--format", "bmp", "--out", out,
                "--every", String(options.frames)];
  for (const [key, value] of Object.entries(options)) args.push(`--${key}`, String(value));
  execFileSync(Render, args, { stdio: "pipe" });
  return readBmp(path.join(out, `frame-${String(options.frames).padStart(4, "0")}.bmp`));
}

function query(options) {
  return "?" + new URLSearchParams(Object.entries(options).map(([k, v]) => [k, String(v)]));
}

for (const mode of ["flat", "gouraud", "phong", "wireframe"]) {
  test(`the canvas after 24 frames is kestrino-render's frame, ${mode}`, async () => {
    const options = { seed: 2027, size: "480x300", balls: 6, radius: 70, mode, restitution: 90, frames: 24 };
    const page = await newPage(480, 300);
    await page.goto(origin + "/" + query(options));
    await page.waitForSelector("html[data-done=true]", { state: "attached", timeout: 60000 });
    const actual = await canvasPixels(page, "#saver");
    const expected = nativeFrame(`frame-${mode}`, options);
    assertSamePicture(`web-${mode}`, expected.width, expected.height, actual, expected.rgba);
    if (mode === "gouraud") {
      // The canvas is the whole page: a screenshot of the window is the frame.
      const shot = await page.screenshot({ type: "png" });
      const shown = Buffer.from(await page.evaluate(async (data) => {
        const image = new Image();
        image.src = "data:image/png;base64," + data;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        return Array.from(context.getImageData(0, 0, image.width, image.height).data);
      }, shot.toString("base64")));
      assertSamePicture("web-screenshot", expected.width, expected.height, shown, expected.rgba);
    }
    await page.context().close();
  });
}

test("a bad parameter says so by the address's name and starts nothing", async () => {
  const page = await newPage();
  for (const [query, said] of [
    ["balls=99", "balls needs a whole number from 1 to 20, not '99'"],
    ["size=big", "size needs WIDTHxHEIGHT, such as 1280x720, not 'big'"],
    ["mode=toon&seed=1", "mode needs flat, gouraud, phong or wireframe, not 'toon'"],
  ]) {
    await page.goto(origin + "/?" + query);
    assert.equal(await page.textContent("#message"), said, query);
    assert.equal(await page.$eval("#saver", (canvas) => canvas.width), 300, "the saver started");
  }
  await page.context().close();
});

// Every control of the settings has an accessible name, and every field
// (number, scroll bar, radio button) a label element that names it.
test("the settings' controls are labelled", async () => {
  const page = await newPage();
  await openSettings(page);
  const fields = await page.$$eval("#dialog input", (inputs) => inputs.map((input) => ({
    type: input.type,
    labels: [...input.labels].map((label) => label.textContent.trim()),
  })));
  // In the dialog's order, which is the tab order.
  assert.deepEqual(fields, [
    { type: "text", labels: ["Ball Size"] },
    { type: "radio", labels: ["Flat"] },
    { type: "radio", labels: ["Gouraud"] },
    { type: "radio", labels: ["Phong"] },
    { type: "radio", labels: ["Wireframe"] },
    { type: "text", labels: ["Num Balls"] },
    { type: "range", labels: ["Ball Restitution"] },
  ]);
  for (const [role, name] of [
    ["textbox", "Ball Size"], ["textbox", "Num Balls"], ["slider", "Ball Restitution"],
    ["radio", "Flat"], ["radio", "Gouraud"], ["radio", "Phong"], ["radio", "Wireframe"],
    ["button", "Ball Size up"], ["button", "Ball Size down"],
    ["button", "Num Balls up"], ["button", "Num Balls down"],
    ["button", "OK"], ["button", "Cancel"], ["button", "Full screen"],
  ]) {
    assert.equal(await page.getByRole(role, { name, exact: true }).count(), 1, `${role} ${name}`);
  }
  // A click on a field's caption puts the focus in the field.
  await page.getByText("Num Balls", { exact: true }).click();
  assert.equal(await page.evaluate(() => document.activeElement.labels[0].textContent), "Num Balls");
  // Nothing the page shows is a control without a name.
  const unnamed = await page.$$eval("#settings button, #settings input", (all) =>
    all.filter((e) => !e.labels?.length && !e.getAttribute("aria-label") && !e.textContent.trim())
      .map((e) => e.outerHTML));
  assert.deepEqual(unnamed, []);
  await page.context().close();
});

// The settings panel, opened from the address.
async function openSettings(page) {
  await page.goto(origin + "/#settings");
  await page.waitForSelector("html[data-settings=open]", { state: "attached" });
}

async function fieldValues(page) {
  return page.evaluate(() => {
    const inputs = document.querySelectorAll("#dialog .spin input");
    const checked = [...document.querySelectorAll("#dialog input[type=radio]")].findIndex((r) => r.checked);
    return {
      size: inputs[0].value, balls: inputs[1].value,
      restitution: document.querySelector("#dialog input[type=range]").value,
      label: document.querySelector("#dialog span:not(.spin span)").textContent,
      mode: checked,
    };
  });
}

function stored(page) {
  return page.evaluate(() => Object.fromEntries(Object.entries(window.localStorage)));
}

test("the settings: the preview follows the shading, OK stores, Cancel does not", async () => {
  const page = await newPage();
  await openSettings(page);
  assert.deepEqual(await fieldValues(page),
                   { size: "100", balls: "5", restitution: "85", label: "%85", mode: 2 });
  const radios = page.locator("#dialog input[type=radio]");
  const previews = [];
  for (const index of [2, 0, 1, 3]) {
    await radios.nth(index).click();
    previews.push(await canvasPixels(page, "#dialog canvas"));
  }
  for (let i = 0; i < previews.length; ++i) {
    for (let j = i + 1; j < previews.length; ++j) assert.ok(!previews[i].equals(previews[j]), `previews ${i} and ${j}`);
  }

  // Each arrow steps its own field, and the scroll bar takes the
  // restitution's range.
  await page.locator("#dialog .spin >> nth=0").locator("button >> nth=0").click();
  await page.locator("#dialog .spin >> nth=1").locator("button >> nth=1").click();
  const stepped = await fieldValues(page);
  assert.deepEqual([stepped.size, stepped.balls], ["101", "4"]);
  assert.deepEqual(await page.$eval("#dialog input[type=range]", (range) => [range.min, range.max]),
                   ["10", "100"]);

  // Cancel stores nothing, and the saver comes back.
  await page.fill("#dialog .spin input >> nth=0", "150");
  await page.getByRole("button", { name: "Cancel" }).click();
  await page.waitForSelector("html[data-settings=closed]", { state: "attached" });
  assert.deepEqual(await stored(page), {});

  await openSettings(page);
  await page.fill("#dialog .spin input >> nth=0", "0x96");
  await page.fill("#dialog .spin input >> nth=1", "7");
  await page.$eval("#dialog input[type=range]", (range) => {
    range.value = "50";
    range.dispatchEvent(new Event("input"));
  });
  assert.equal((await fieldValues(page)).label, "%50");
  await radios.nth(0).click();
  await page.getByRole("button", { name: "OK" }).click();
  await page.waitForSelector("html[data-settings=closed]", { state: "attached" });
  assert.deepEqual(await stored(page),
                   { NumBalls: "7", Radius: "150", RenderMode: "0", Restitution: "50" });

  await openSettings(page);
  await page.reload();
  await page.waitForSelector("html[data-settings=open]", { state: "attached" });
  assert.deepEqual(await fieldValues(page),
                   { size: "150", balls: "7", restitution: "50", label: "%50", mode: 0 });

  // A stored radius beyond the field's range shows as its maximum.
  await page.evaluate(() => window.localStorage.setItem("Radius", "500"));
  await page.reload();
  await page.waitForSelector("html[data-settings=open]", { state: "attached" });
  assert.equal((await fieldValues(page)).size, "200");
  await page.context().close();
});

// A page in saver mode, running.
async function saverPage() {
  const page = await newPage();
  await page.goto(origin + "/?seed=5");
  await page.waitForFunction(() => document.getElementById("saver").width > 0);
  return page;
}

async function settingsShown(page) {
  return page.evaluate(() => document.documentElement.dataset.settings === "open");
}

test("in saver mode a key ends it and the settings appear", async () => {
  const page = await saverPage();
  await page.keyboard.press("Shift");
  await page.waitForTimeout(100);
  assert.equal(await settingsShown(page), false, "Shift produces no character");
  await page.keyboard.press("a");
  await page.waitForSelector("html[data-settings=open]", { state: "attached" });
  assert.equal(new URL(page.url()).hash, "#settings");
  await page.context().close();
});

test("Full screen runs the saver on the whole screen, and a key leaves it", async () => {
  const page = await newPage();
  await openSettings(page);
  await page.getByRole("button", { name: "Full screen" }).click();
  await page.waitForFunction(() => document.fullscreenElement !== null &&
                                   document.documentElement.dataset.settings === "closed");
  await page.keyboard.press("a");
  await page.waitForFunction(() => document.fullscreenElement === null &&
                                   document.documentElement.dataset.settings === "open");
  await page.context().close();
});

test("a pointer move of (2, 5) leaves the saver running, (3, 3) ends it", async () => {
  const page = await saverPage();
  await page.mouse.move(100, 100);
  await page.mouse.move(102, 105);
  await page.waitForTimeout(100);
  assert.equal(await settingsShown(page), false);
  await page.mouse.move(103, 103);
  await page.waitForSelector("html[data-settings=open]", { state: "attached" });
  await page.context().close();
});

test("a mouse button ends the saver", async () => {
  const page = await saverPage();
  await page.mouse.click(50, 50);
  await page.waitForSelector("html[data-settings=open]", { state: "attached" });
  await page.context().close();
});

test("a resized window gets a scene of its new size", async () => {
  const page = await saverPage();
  assert.equal(await page.$eval("#saver", (c) => c.width), 640);
  await page.setViewportSize({ width: 500, height: 300 });
  await page.waitForFunction(() => {
    const c = document.getElementById("saver");
    return c.width === 500 && c.height === 300;
  });
  await page.context().close();
});

test("the script and the .wasm together stay within 400 KB", () => {
  const bytes = ["kestrino.js", "kestrino.wasm"].reduce(
    (sum, name) => sum + fs.statSync(path.join(Site, name)).size, 0);
  assert.ok(bytes <= 400 * 1024, `${bytes} bytes`);
});

test("the page asks nothing of another origin, and threw nothing", () => {
  assert.deepEqual(errors, []);
  assert.ok(requests.length > 0);
  const foreign = requests.filter((url) => !url.startsWith(origin + "/"));
  assert.deepEqual(foreign, []);
});
