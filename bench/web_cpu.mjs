// CPU a late game costs in headless Chromium over a minute, without and with the battery saver:
// the CPU time (user + system, from /proc) of the whole browser — its main process, the page's
// renderer and the GPU process that draws WebGL through SwiftShader — while one page plays, and
// apart from it the page's main thread (the renderer's first thread: the game's JavaScript and
// wasm, what a phone's CPU pays, the drawing being its GPU's) and the GPU process. Rounds alternate the two, so a change in the machine's load meets both; medians are printed.
//
//   scripts/web build && (cd tests/web && npm ci --offline)
//   node bench/web_cpu.mjs [--seconds 60] [--rounds 3] [--ratio 2] [--fresh]
//
// Environment: TOWN_WEB_SITE (default build/web/site), CHROMIUM (default /usr/bin/chromium).
import fs from 'node:fs';
import path from 'node:path';
import { serve } from '../tools/web/serve.mjs';
import { root, launchChromium, option as textOption, LATE } from './web_bench.mjs';

const option = (name, fallback) => Number(textOption(name, fallback));
const SECONDS = option('--seconds', 60);
const ROUNDS = option('--rounds', 3);
const RATIO = option('--ratio', 2);  // the phone's device pixel ratio
// --fresh: a new game instead of the late one.
const FRESH = process.argv.includes('--fresh');
const SITE = process.env.TOWN_WEB_SITE || path.join(root, 'build/web/site');
const TICKS = 100;  // clock ticks a second (USER_HZ)


const cpuOf = (stat) => {
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / TICKS;
};
const read = (file) => { try { return fs.readFileSync(file, 'utf8'); } catch { return ''; } };

/// CPU seconds of `pid` and every process below it (`total`), of the GPU processes among them
/// (`gpu`), and of the renderers' main threads (`main`).
function treeCpu(pid) {
  const children = new Map();
  const cpu = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    cpu.set(Number(entry), cpuOf(stat));
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const out = { total: 0, gpu: 0, main: 0 };
  const walk = (p) => {
    const own = cpu.get(p) || 0;
    out.total += own;
    const cmdline = read(`/proc/${p}/cmdline`);
    if (cmdline.includes('--type=gpu-process')) out.gpu += own;
    if (cmdline.includes('--type=renderer')) {
      // The main thread is the one whose id is the process's.
      const stat = read(`/proc/${p}/task/${p}/stat`);
      if (stat) out.main += cpuOf(stat);
    }
    for (const c of children.get(p) || []) walk(c);
  };
  walk(pid);
  return out;
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const server = await serve(SITE, 0, {});
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();
// The browser's own process: Playwright starts it, so it is a child of this one.
const browserPid = fs.readdirSync('/proc').filter((e) => /^\d+$/.test(e)).map(Number).find((p) => {
  try {
    const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === process.pid &&
      fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('chrom');
  } catch { return false; }
});

async function measure(saver) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: RATIO, hasTouch: true, isMobile: true });
  await context.addInitScript(([records, saverOn]) => {
    for (const [k, v] of Object.entries(records)) localStorage.setItem('tiny-town/' + k, v);
    localStorage.setItem('tiny-town/Preferences', JSON.stringify({ batterySaver: saverOn }));
  }, [FRESH ? {} : LATE, saver]);
  const page = await context.newPage();
  await page.goto(base);
  await page.waitForFunction(() => document.documentElement.dataset.firstFrame, null, { timeout: 60000 });
  await page.waitForTimeout(3000);  // past the start-up
  const cpu0 = treeCpu(browserPid);
  const frames0 = await page.evaluate(() => townTest.frames());
  const t0 = process.hrtime.bigint();
  await page.waitForTimeout(SECONDS * 1000);
  const frames1 = await page.evaluate(() => townTest.frames());
  const cpu1 = treeCpu(browserPid);
  const wall = Number(process.hrtime.bigint() - t0) / 1e9;
  const size = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
  await context.close();
  const perMinute = (key) => (cpu1[key] - cpu0[key]) * 60 / wall;
  return { cpuPerMinute: perMinute('total'), mainPerMinute: perMinute('main'), gpuPerMinute: perMinute('gpu'),
    fps: (frames1 - frames0) / wall, size };
}

const runs = { off: [], on: [] };
for (let round = 0; round < ROUNDS; ++round) {
  for (const saver of [false, true]) {
    const r = await measure(saver);
    runs[saver ? 'on' : 'off'].push(r);
    console.log(`round ${round + 1}, battery saver ${saver ? 'on ' : 'off'}: ${r.cpuPerMinute.toFixed(1)} CPU-s/min ` +
      `(the page's main thread ${r.mainPerMinute.toFixed(1)}, the GPU process ${r.gpuPerMinute.toFixed(1)}), ` +
      `${r.fps.toFixed(1)} frames/s, drawable ${r.size.join('x')}`);
  }
}
for (const key of ['off', 'on']) {
  const cpu = median(runs[key].map((r) => r.cpuPerMinute));
  const fps = median(runs[key].map((r) => r.fps));
  const main = median(runs[key].map((r) => r.mainPerMinute));
  const gpu = median(runs[key].map((r) => r.gpuPerMinute));
  console.log(`median, battery saver ${key}: ${cpu.toFixed(1)} CPU-seconds per minute at ${fps.toFixed(1)} frames/s; ` +
    `the page's main thread ${main.toFixed(1)}, the GPU process ${gpu.toFixed(1)}`);
}
await browser.close();
server.close();
