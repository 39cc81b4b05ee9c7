// What the browser benchmarks share: the project's root, Chromium through the tests' own
// playwright-core (tests/web/package.json), a command-line option's value, and the late game
// they plant.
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

/// Debian's headless Chromium (CHROMIUM names another) with WebGL drawn by SwiftShader on the CPU,
/// and none of the browser's own background work.
export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
}

/// A late game, as bench/FrameBench.cpp's, for the page's localStorage ("tiny-town/" + name):
/// every lot upgraded, the monument at level 8, the four units at level 60.
export const LATE = {
  GameData: JSON.stringify({ money: 1e12, stars: 400, starsInTown: 0, centralObjectLevel: 8, segmentsLevels: Array(16).fill(2) }),
  Lawnmower: JSON.stringify({ position: 0.0, level: 60 }),
  Postman: JSON.stringify({ position: 0.2, level: 60 }),
  Biker: JSON.stringify({ position: 0.4, level: 60 }),
  Taxi: JSON.stringify({ position: 0.6, level: 60 }),
  Van: JSON.stringify({ position: 0.0, level: 0 }),
};
