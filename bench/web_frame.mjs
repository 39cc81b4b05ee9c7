// The main thread's CPU per frame of the browser build in headless Chromium: a late game with
// the boost held beside a fresh town, unthrottled and with the CPU throttled through the
// DevTools protocol (Emulation.setCPUThrottlingRate, 4x: a mid-range phone).
//
// Each frame's figure is the thread time (`tdur`) of the page's FireAnimationFrame trace event
// on the renderer's main thread: the JavaScript and wasm of the frame (update, interface, draw
// submission), without the time the thread sleeps waiting for the GPU process or for a core of
// this busy machine. The CPU the main thread spends outside the frames (the sound's messages
// from the audio thread) is printed apart, per second.
//
//   scripts/web build && (cd tests/web && npm ci --offline)
//   scripts/web bench [--seconds 10] [--rounds 1] [--ratio 2] [--rates 1,4] [--games late,fresh]
//
// Rounds run every case in turn, so a change in the machine's load meets them all; the figures
// of a case are taken over the frames of all its rounds.
// Environment: TOWN_WEB_SITE (default build/web/site), CHROMIUM (default /usr/bin/chromium).
import fs from 'node:fs';
import path from 'node:path';
import { serve } from '../tools/web/serve.mjs';
import { root, launchChromium, option, LATE } from './web_bench.mjs';

const SECONDS = Number(option('--seconds', '10'));
const ROUNDS = Number(option('--rounds', '1'));
const RATIO = Number(option('--ratio', '2'));  // the phone's device pixel ratio
const RATES = option('--rates', '1,4').split(',').map(Number);
const GAMES = option('--games', 'late,fresh').split(',');
const SITE = process.env.TOWN_WEB_SITE || path.join(root, 'build/web/site');
const FRAME_MS = 1000 / 60;
// The budgets of the late game with the boost held, by throttle rate: median and p95 (ms).
const BUDGET = { 1: [1.2, 3], 4: [5, 12] };

const TOWN_SPOT = { x: 195, y: 430 };  // open ground in the town, clear of every button (CSS px)

if (!fs.existsSync(path.join(SITE, 'town.wasm'))) {
  console.error(`web bench: no browser build at ${SITE}: run scripts/web build`);
  process.exit(1);
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(p * sorted.length) - 1))];

const server = await serve(SITE, 0, {});
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();

/// One case: the frames' CPU in ms, and the main thread's CPU outside them in ms per second.
async function measure(game, rate) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: RATIO, hasTouch: true, isMobile: true });
  await context.addInitScript((records) => {
    for (const [k, v] of Object.entries(records)) localStorage.setItem('tiny-town/' + k, v);
  }, game === 'late' ? LATE : {});
  const page = await context.newPage();
  await page.goto(base);
  await page.waitForFunction(() => document.documentElement.dataset.firstFrame, null, { timeout: 120000 });
  const cdp = await context.newCDPSession(page);
  await page.waitForTimeout(3000);  // past the start-up and the grow-ins
  if (game === 'late') {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...TOWN_SPOT, id: 0 }] });
    await page.waitForFunction(() => townTest.boosting(), null, { timeout: 10000 });
  }
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  await page.waitForTimeout(1000);

  const events = [];
  cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', {
    transferMode: 'ReportEvents',
    traceConfig: { includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink'] },
  });
  await page.waitForTimeout(SECONDS * 1000);
  const boosted = game !== 'late' || await page.evaluate(() => townTest.boosting());
  await cdp.send('Tracing.end');
  await complete;
  await context.close();
  if (!boosted) throw new Error('the boost ended during the measurement');

  // The page's renderer main thread: the one that ran the animation frames.
  const perThread = new Map();
  for (const e of events) {
    if (e.name !== 'FireAnimationFrame' || e.ph !== 'X') continue;
    const key = `${e.pid}:${e.tid}`;
    if (!perThread.has(key)) perThread.set(key, []);
    perThread.get(key).push(e);
  }
  const [key, frames] = [...perThread.entries()].sort((a, b) => b[1].length - a[1].length)[0] || [null, []];
  let outside = 0;
  for (const e of events) {
    if (`${e.pid}:${e.tid}` === key && e.name === 'MessagePort::Accept' && e.ph === 'X') outside += (e.tdur || 0) / 1000;
  }
  return { cpu: frames.map((e) => (e.tdur || 0) / 1000), wall: frames.map((e) => (e.dur || 0) / 1000), outsidePerSecond: outside / SECONDS };
}

const results = new Map();
for (let round = 0; round < ROUNDS; ++round) {
  for (const game of GAMES) {
    for (const rate of RATES) {
      const r = await measure(game, rate);
      const name = `${game}${game === 'late' ? ' (boost held)' : ''}, CPU ${rate}x`;
      if (!results.has(name)) results.set(name, { game, rate, cpu: [], wall: [], outside: [] });
      const all = results.get(name);
      all.cpu.push(...r.cpu);
      all.wall.push(...r.wall);
      all.outside.push(r.outsidePerSecond);
      console.log(`round ${round + 1}, ${name}: ${r.cpu.length} frames in ${SECONDS} s`);
    }
  }
}

console.log(`\nmain-thread CPU per frame (ms), ${RATIO}x drawable ratio, ${SECONDS} s x ${ROUNDS} round(s) per case`);
console.log('case                          frames  median     p95     max  >16.7ms   wall median  outside frames');
for (const [name, r] of results) {
  const s = [...r.cpu].sort((a, b) => a - b);
  const w = [...r.wall].sort((a, b) => a - b);
  if (s.length === 0) {
    console.log(`${name.padEnd(30)} no frames`);
    continue;
  }
  const over = s.filter((x) => x > FRAME_MS).length;
  const outside = r.outside.reduce((a, b) => a + b, 0) / r.outside.length;
  let line = `${name.padEnd(30)}${String(s.length).padStart(6)}${percentile(s, 0.5).toFixed(2).padStart(8)}` +
    `${percentile(s, 0.95).toFixed(2).padStart(8)}${s[s.length - 1].toFixed(2).padStart(8)}${String(over).padStart(9)}` +
    `${percentile(w, 0.5).toFixed(2).padStart(14)}${(outside.toFixed(1) + ' ms/s').padStart(16)}`;
  const budget = r.game === 'late' ? BUDGET[r.rate] : undefined;
  if (budget) {
    const met = percentile(s, 0.5) <= budget[0] && percentile(s, 0.95) <= budget[1];
    line += `   budget <= ${budget[0]} / ${budget[1]} ms: ${met ? 'met' : 'over'}`;
  }
  console.log(line);
}
await browser.close();
server.close();
