// The browser build's first frame: cold loads of the page in headless Chromium (a new profile
// each, so nothing is cached), from the navigation until the first drawn frame is done on the
// GPU (a one-pixel read of the canvas right after the game's first frame, which waits for the
// frame's drawing), without and with the CPU throttled 4x through the DevTools protocol.
// Modes (and sites, to compare two builds side by side) alternate round by round, so a change in
// the machine's load meets them all; medians are printed, with the part before the game's main
// (fetch, compile, data) and after it.
//
//   scripts/web build && (cd tests/web && npm ci --offline)
//   node bench/web_start.mjs [--rounds 3] [--ratio 2] [--query '?args=--no-interface']
//
// Environment: TOWN_WEB_SITE (default build/web/site; several folders separated by commas are
// measured in turn), CHROMIUM (default /usr/bin/chromium).
import path from 'node:path';
import { serve } from '../tools/web/serve.mjs';
import { root, launchChromium, option as textOption } from './web_bench.mjs';

const option = (name, fallback) => Number(textOption(name, fallback));
const ROUNDS = option('--rounds', 3);
const RATIO = option('--ratio', 2);
const queryAt = process.argv.indexOf('--query');
const QUERY = queryAt > 0 ? process.argv[queryAt + 1] : '';
const SITES = (process.env.TOWN_WEB_SITE || path.join(root, 'build/web/site')).split(',');

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const servers = await Promise.all(SITES.map((site) => serve(site, 0, {})));
const bases = servers.map((server) => `http://127.0.0.1:${server.address().port}/`);
const browser = await launchChromium();

/// One cold load; the times in ms from the navigation.
async function load(base, throttle) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: RATIO, hasTouch: true, isMobile: true });
  // The page's first-frame call, wrapped: the canvas read waits for the GPU to finish the frame.
  await context.addInitScript(() => {
    Object.defineProperty(window, 'TownPage', {
      configurable: true,
      set(page) {
        const firstFrame = page.firstFrame;
        page.firstFrame = function (ms) {
          const gl = document.getElementById('canvas').getContext('webgl2');
          if (gl) gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
          window.benchFrameDone = performance.now();
          window.benchMainToFrame = ms;
          return firstFrame.call(this, ms);
        };
        Object.defineProperty(window, 'TownPage', { value: page, writable: true, configurable: true });
      },
    });
  });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  await page.goto(base + QUERY);
  await page.waitForFunction(() => document.documentElement.dataset.firstFrame, null, { timeout: 120000 });
  const r = await page.evaluate(() => ({ done: window.benchFrameDone, main: window.benchFrameDone - window.benchMainToFrame }));
  await context.close();
  return r;
}

const runs = SITES.map(() => ({ 1: [], 4: [] }));
for (let round = 0; round < ROUNDS; ++round) {
  for (const throttle of [1, 4]) {
    for (let k = 0; k < SITES.length; ++k) {
      const r = await load(bases[k], throttle);
      runs[k][throttle].push(r);
      console.log(`round ${round + 1}, ${SITES[k]}, CPU ${throttle}x: first frame done at ${r.done.toFixed(0)} ms ` +
        `(main at ${r.main.toFixed(0)} ms, main to frame done ${(r.done - r.main).toFixed(0)} ms)`);
    }
  }
}
for (let k = 0; k < SITES.length; ++k) {
  for (const throttle of [1, 4]) {
    const rs = runs[k][throttle];
    console.log(`median, ${SITES[k]}, CPU ${throttle}x: first frame ${median(rs.map((r) => r.done)).toFixed(0)} ms ` +
      `(main at ${median(rs.map((r) => r.main)).toFixed(0)} ms, main to frame done ${median(rs.map((r) => r.done - r.main)).toFixed(0)} ms)`);
  }
}
await browser.close();
for (const server of servers) server.close();
