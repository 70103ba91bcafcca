// Every package that package-lock.json pins runs on the Node.js of Debian 12,
// which ./test.sh installs where no node is on PATH. A machine with a newer
// Node.js would not notice a pin that needs one: `npm ci` there passes, and
// the tests fail only on a fresh Debian 12 ("requires Node.js 20").
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

// Debian 12's nodejs as its main suite has it (its security suite's is newer).
const DebianNode = "18.19.0";

const here = path.dirname(fileURLToPath(import.meta.url));

function parseVersion(text) {
  const parts = text.replace(/^v/, "").split(".");
  if (parts.length > 3 || parts.some((part) => !/^(\d+|x|\*)$/.test(part))) {
    throw new Error(`not a version: "${text}"`);
  }
  return parts.map((part) => (/^\d+$/.test(part) ? Number(part) : undefined));
}

function compare(a, b) {
  for (let i = 0; i < 3; ++i) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) < (b[i] ?? 0) ? -1 : 1;
  }
  return 0;
}

// Whether Version meets one comparator of a range: >=, >, <=, <, =, ^ or ~
// before a version, or a version alone (its missing parts any).
function meets(version, comparator) {
  const [, op, text] = comparator.match(/^(>=|<=|>|<|=|\^|~)?\s*(.+)$/);
  const bound = parseVersion(text);
  const order = compare(version, bound);
  switch (op) {
    case ">=": return order >= 0;
    case ">": return order > 0;
    case "<=": return order <= 0;
    case "<": return order < 0;
    case "^": {
      // The first part that is not zero stays.
      const kept = bound.findIndex((part, i) => part !== 0 || i === 2);
      return order >= 0 && bound.slice(0, kept + 1).every((part, i) => part === undefined || part === version[i]);
    }
    case "~": return order >= 0 && version[0] === bound[0] && (bound[1] === undefined || version[1] === bound[1]);
    default: return bound.every((part, i) => part === undefined || part === version[i]);
  }
}

// Whether Version meets a range of npm's form: comparator sets joined by ||,
// each of comparators joined by spaces.
function satisfies(versionText, range) {
  const version = parseVersion(versionText);
  return range.split("||").some((set) => {
    const comparators = set.trim().replace(/(>=|<=|>|<|=|\^|~)\s+/g, "$1").split(/\s+/).filter(Boolean);
    return comparators.every((comparator) => comparator === "*" || meets(version, comparator));
  });
}

test("the range reader on npm's forms", () => {
  for (const [version, range, expected] of [
    ["18.19.0", ">=18", true],
    ["18.19.0", ">=20", false],
    ["18.19.0", ">= 18.12.0", true],
    ["18.19.0", ">=18.20", false],
    ["18.19.0", "^14.17.0 || ^16.13.0 || >=18.0.0", true],
    ["18.19.0", "^16.14.0 || >=20", false],
    ["18.19.0", "^18.17.0", true],
    ["18.19.0", "^18.20.0", false],
    ["18.19.0", "~18.19.0", true],
    ["18.19.0", "~18.18", false],
    ["18.19.0", ">=16 <19", true],
    ["18.19.0", ">16 <18.19.0", false],
    ["18.19.0", "18.x", true],
    ["18.19.0", "*", true],
    ["20.1.0", "^18", false],
  ]) {
    assert.equal(satisfies(version, range), expected, `${version} in "${range}"`);
  }
});

test(`every package pinned runs on Node.js ${DebianNode}`, () => {
  const lock = JSON.parse(fs.readFileSync(path.join(here, "package-lock.json"), "utf8"));
  const packages = Object.entries(lock.packages).filter(([name]) => name !== "");
  assert.ok(packages.length > 0, "package-lock.json pins no package");
  let ranges = 0;
  for (const [where, pinned] of packages) {
    const range = pinned.engines?.node;
    if (range === undefined) continue;
    ++ranges;
    const name = where.replace(/^.*node_modules\//, "");
    assert.ok(satisfies(DebianNode, range), `${name} ${pinned.version} needs Node.js "${range}"`);
  }
  // playwright-core states its range: a lock without any has lost them.
  assert.ok(ranges > 0, "package-lock.json states no package's Node.js range");
});
