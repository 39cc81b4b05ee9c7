// What the browser benchmarks share: the project's root, Chromium through the tests' own
// playwright-core (tests/web/package.json), and a command-line option's value.
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

export const root = path.dirname(path.dirname(new URL(import.meta.url).pathname));
const require = createRequire(path.join(root, 'tests/web/package.json'));
const playwright = await import(pathToFileURL(require.resolve('playwright-core')).href);
export const { chromium } = playwright.chromium ? playwright : playwright.default;

/// The text after `name` on the command line, or `fallback` when it is not given.
export function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
}
