// What the page's tests and its benchmark share: the browser and the server.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

// Debian's Chromium without the background traffic a closed network refuses.
export const ChromiumArgs = ["--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];

// The chromium on PATH, or KESTRINO_CHROMIUM.
export function findChromium() {
  if (process.env.KESTRINO_CHROMIUM) return process.env.KESTRINO_CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error("no chromium on PATH (set KESTRINO_CHROMIUM)");
}

const Types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

// The site at Root on a free port of loopback, as ./run.sh web serves it.
export function serve(root) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(root, name === "/" ? "index.html" : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": Types[path.extname(file)] ?? "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}
