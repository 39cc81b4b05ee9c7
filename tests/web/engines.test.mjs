// The browser build's smoke set on the engines other than Chromium, each in a real window (run
// under Xvfb): Firefox ESR through its own WebDriver BiDi (npm puppeteer-core: Debian has no
// geckodriver) and WebKitGTK through Debian's WebKitWebDriver (classic WebDriver over HTTP,
// spoken here with fetch). It loads, draws, buys on a click, restores on reload, plays on in an
// upright column when the window is made wide (a mouse window is not a phone on its side) with
// every button on its target, exports and imports a save into a fresh profile, keeps a second
// tab out and starts offline.
//
// Environment: TOWN_WEB_ENGINE (firefox or webkit), TOWN_WEB_SITE (the built site folder),
// FIREFOX (default /usr/bin/firefox-esr), WEBKIT_DRIVER (default /usr/bin/WebKitWebDriver),
// MINIBROWSER (default Debian's WebKitGTK MiniBrowser), TOWN_WEB_SHOTS (where the screenshots go).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { serve } from '../../tools/web/serve.mjs';
import { decodePng } from './png.mjs';

const ENGINE = process.env.TOWN_WEB_ENGINE;
const SITE = process.env.TOWN_WEB_SITE;
const PHONE = { width: 390, height: 844 };
// Software GL in a window is slow on a loaded machine: generous, since only correctness counts.
const LOAD_MS = 90000;
const BLANK = '/blank.html';

// --- two drivers, one small interface ------------------------------------------------------
// open(url), run(fn, ...args) (a function run in the page, its result as JSON), click(x, y) in
// CSS pixels of the viewport, resize(width, height), screenshot() (PNG bytes), reload(), tab()
// (another tab of the same profile), close(); a driver's profile() is a fresh profile's first tab.

/// Firefox over WebDriver BiDi: one browser, a user context per profile.
async function firefox() {
  const { default: puppeteer } = await import('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', headless: false,
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    extraPrefsFirefox: { 'dom.webgpu.enabled': false, 'browser.shell.checkDefaultBrowser': false },
  });
  const wrap = (context, page) => ({
    async open(url) { await page.goto(url); },
    // As JSON text: BiDi's own serialisation stops a few levels deep.
    run: (fn, ...args) => page.evaluate(async (source, list) => JSON.stringify(await (0, eval)(`(${source})`)(...list)) ?? 'null',
      fn.toString(), args).then((text) => JSON.parse(text)),
    click: (x, y) => page.mouse.click(x, y),
    resize: (width, height) => page.setViewport({ width, height }),
    screenshot: () => page.screenshot({ type: 'png' }),
    async reload() { await page.reload(); },
    async tab() { const p = await context.newPage(); await p.setViewport(PHONE); return wrap(context, p); },
    close: () => page.close(),
  });
  return {
    async profile() {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport(PHONE);
      const tab = wrap(context, page);
      tab.closeProfile = () => context.close();
      return tab;
    },
    quit: () => browser.close(),
  };
}

const freePort = () => new Promise((resolve, reject) => {
  const s = net.createServer();
  s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  s.on('error', reject);
});

/// WebKitGTK through WebKitWebDriver: a server and a session per profile (a server takes one
/// session at a time; each session has its own ephemeral data).
async function webkit() {
  const binary = process.env.MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
  const servers = [];
  async function startServer() {
    const port = await freePort();
    const child = spawn(process.env.WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver', [`--port=${port}`], { stdio: 'inherit' });
    const root = `http://127.0.0.1:${port}`;
    const call = async (method, url, body) => {
      const r = await fetch(root + url, { method, headers: { 'Content-Type': 'application/json' }, body: body && JSON.stringify(body) });
      const json = await r.json();
      if (!r.ok) throw new Error(`WebDriver ${method} ${url}: ${JSON.stringify(json.value)}`);
      return json.value;
    };
    const entry = { child, call, session: null };
    servers.push(entry);
    for (let i = 0; ; ++i) {
      try { await call('GET', '/status'); break; } catch (e) {
        if (i > 100) throw e;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    return entry;
  }
  const wrap = (call, s, handle) => {
    const at = async () => { await call('POST', `/session/${s}/window`, { handle }); };
    return {
      async open(url) { await at(); await call('POST', `/session/${s}/url`, { url }); },
      async run(fn, ...args) {
        await at();
        return call('POST', `/session/${s}/execute/async`, {
          script: `const done = arguments[arguments.length - 1];
            Promise.resolve((${fn.toString()})(...Array.from(arguments).slice(0, -1))).then(done, (e) => done({ __error: String(e) }));`,
          args,
        }).then((v) => { if (v && v.__error) throw new Error(v.__error); return v; });
      },
      async click(x, y) {
        await at();
        await call('POST', `/session/${s}/actions`, { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
          { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
          { type: 'pointerDown', button: 0 }, { type: 'pause', duration: 60 }, { type: 'pointerUp', button: 0 }] }] });
      },
      // The window's outer size: the page's viewport is what is left inside it.
      async resize(width, height) { await at(); await call('POST', `/session/${s}/window/rect`, { width, height }); },
      async screenshot() { await at(); return Buffer.from(await call('GET', `/session/${s}/screenshot`), 'base64'); },
      async reload() { await at(); await call('POST', `/session/${s}/refresh`, {}); },
      async tab() {
        await at();
        const { handle: next } = await call('POST', `/session/${s}/window/new`, { type: 'tab' });
        return wrap(call, s, next);
      },
      async close() { await at(); await call('DELETE', `/session/${s}/window`); },
    };
  };
  const end = async (entry) => {
    if (entry.session) await entry.call('DELETE', `/session/${entry.session}`).catch(() => {});
    entry.session = null;
    entry.child.kill();
    servers.splice(servers.indexOf(entry), 1);
  };
  return {
    async profile() {
      const entry = await startServer();
      const { call } = entry;
      const { sessionId } = await call('POST', '/session', { capabilities: { alwaysMatch: {
        browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } });
      entry.session = sessionId;
      await call('POST', `/session/${sessionId}/window/rect`, PHONE);
      const tab = wrap(call, sessionId, await call('GET', `/session/${sessionId}/window`));
      tab.closeProfile = () => end(entry);
      return tab;
    },
    async quit() {
      for (const entry of [...servers]) await end(entry);
    },
  };
}

// --- the smoke set -------------------------------------------------------------------------
let driver, server, base, home;
const shots = process.env.TOWN_WEB_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'town-engines-'));

/// Waits until `fn` (run in the page) returns something truthy, and returns it.
async function until(tab, fn, what, ms = 15000, ...args) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await tab.run(fn, ...args).catch(() => null);  // a page navigating answers nothing
    if (v) return v;
    if (Date.now() > end) throw new Error(`${ENGINE}: timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}
const firstFrame = (tab) => until(tab, () => document.documentElement.dataset.firstFrame, 'the first frame', LOAD_MS);
const summary = (tab) => tab.run(() => townTest.state().summary);

/// The centre of an interface element in CSS pixels of the viewport.
const centreOf = (tab, name) => tab.run((n) => {
  const canvas = document.getElementById('canvas');
  const box = canvas.getBoundingClientRect();
  const e = townTest.layout().elements[n];
  if (!e || !e.interactable || e.rect[2] <= 0) return null;
  const ratio = canvas.width / box.width;
  const [x, y, w, h] = e.rect;
  return { x: box.left + (x + w / 2) / ratio, y: box.top + (canvas.height - (y + h / 2)) / ratio };
}, name);

/// A game played before with far more money than a fresh start's, written in a blank page of
/// the site before the game's first load.
async function plant(tab) {
  await tab.open(base + BLANK.slice(1));
  await tab.run(() => { localStorage.clear(); localStorage.setItem('tiny-town/GameData', JSON.stringify({ money: 5000 })); });
}

before(async () => {
  assert.ok(ENGINE === 'firefox' || ENGINE === 'webkit', `TOWN_WEB_ENGINE is firefox or webkit, not ${ENGINE}`);
  assert.ok(SITE && fs.existsSync(path.join(SITE, 'town.wasm')), `no browser build at ${SITE}: run scripts/web build`);
  assert.ok(process.env.DISPLAY, 'a display (the CTest command runs this under xvfb-run)');
  server = await serve(SITE, 0, { [BLANK]: '<!doctype html><title>blank</title>' });
  base = `http://127.0.0.1:${server.address().port}/`;
  driver = ENGINE === 'firefox' ? await firefox() : await webkit();
  home = await driver.profile();
});

after(async () => {
  await driver?.quit();
  server?.close();
  server?.closeAllConnections();
});

test('loads and draws the town', async () => {
  await plant(home);
  await home.open(base);
  await firstFrame(home);
  const webgl = await home.run(() => !!document.createElement('canvas').getContext('webgl2'));
  assert.ok(webgl, 'WebGL 2');
  await until(home, () => townTest.time() > 1, 'a second of game time', 30000);
  const png = await home.screenshot();
  fs.writeFileSync(path.join(shots, `${ENGINE}-phone.png`), png);
  const { width, height, pixels: data } = decodePng(png);
  const colours = new Set();
  for (let i = 0; i < width * height * 4; i += 4 * 97) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
  assert.ok(colours.size > 40, `the town is drawn, not a blank canvas (${colours.size} colours sampled)`);
});

test('a click on the lawnmower "?" buys it, and a reload restores it', async () => {
  const question = 'Canvas/Bottom/Row/LawnmowerButton/Question';
  const at = await until(home, (n) => {
    const e = townTest.layout().elements[n];
    return e && e.interactable && e.rect[2] > 40;
  }, 'the lawnmower\'s "?"', 20000, question).then(() => centreOf(home, question));
  await home.click(at.x, at.y);
  await until(home, () => localStorage.getItem('tiny-town/Lawnmower') !== null, 'the lawnmower\'s record');
  assert.equal((await summary(home)).unitLevels.Lawnmower, 1);
  await home.reload();
  await firstFrame(home);
  const restored = await summary(home);
  assert.equal(restored.unitLevels.Lawnmower, 1);
  assert.ok(restored.money < 5000, `the money after the purchase (${restored.money})`);
});

/// The lots' buttons and the points over their lots, and the controls shown, in drawable pixels;
/// the canvas's box and the viewport in CSS pixels.
const lotsAndControls = (tab) => tab.run(() => {
  const layout = townTest.layout();
  const r = document.getElementById('canvas').getBoundingClientRect();
  return {
    screen: layout.screen, canvas: [r.left, r.width, r.height], viewport: [innerWidth, innerHeight],
    paused: townTest.paused(), time: townTest.time(),
    lots: Object.entries(layout.lots).filter(([, l]) => layout.elements[l.button] && layout.elements[l.button].rect[2] > 0)
      .map(([name, l]) => ({ name, point: l.point, rect: layout.elements[l.button].rect })),
    controls: Object.entries(layout.elements).filter(([, e]) => e.button && e.rect[2] > 0 && e.rect[3] > 0)
      .map(([name, e]) => ({ name, rect: e.rect })),
  };
});

test('a window made wide and upright again plays on in an upright column, every button on its target', async () => {
  const check = async (when) => {
    const t = (await lotsAndControls(home)).time;
    await until(home, (t0) => townTest.time() > t0 + 0.5, `game time at ${when}`, 15000, t);
    const { screen, canvas, viewport, paused, lots, controls } = await lotsAndControls(home);
    assert.equal(paused, false, `${when}: a window with a mouse is not a phone on its side`);
    const width = Math.min(viewport[0], viewport[1] * 0.75);
    assert.ok(Math.abs(canvas[1] - width) <= 1 && Math.abs(canvas[0] - (viewport[0] - width) / 2) <= 1 && Math.abs(canvas[2] - viewport[1]) <= 1,
      `${when}: the town in an upright column (canvas ${canvas}, viewport ${viewport})`);
    assert.ok(lots.length >= 1, `${when}: a lot's button is shown`);
    for (const { name, point, rect: [x, y, w, h] } of lots) {
      assert.ok(point[0] >= x - 1 && point[0] <= x + w + 1 && point[1] >= y - h - 1 && point[1] <= y + h + 1,
        `${when}: ${name}'s button [${[x, y, w, h].map(Math.round)}] is on its lot at (${point.slice(0, 2).map(Math.round)})`);
    }
    for (const { name, rect: [x, y, w, h] } of controls) {
      assert.ok(x >= -1 && y >= -1 && x + w <= screen[0] + 1 && y + h <= screen[1] + 1, `${when}: ${name} is inside the screen`);
    }
    return lots.map((l) => [l.name, l.rect.map(Math.round)]);
  };
  const upright = await check('upright');
  await home.resize(PHONE.height, PHONE.width);
  await check('wide');
  fs.writeFileSync(path.join(shots, `${ENGINE}-wide.png`), await home.screenshot());
  await home.resize(PHONE.width, PHONE.height);
  assert.deepEqual(await check('upright again'), upright, 'the lot buttons are back where they were');
});

test('an exported save restores the game in a fresh profile', async () => {
  await home.run(() => townTest.exportSave());
  const code = await until(home, () => {
    const box = document.querySelector('#exchange textarea');
    return getComputedStyle(document.getElementById('exchange')).display !== 'none' && box.value;
  }, 'the export code');
  assert.match(code, /^TINYTOWN1-/);
  await home.run(() => document.querySelector('#exchange [data-act=close]').click());
  const fresh = await driver.profile();
  await fresh.open(base);
  await firstFrame(fresh);
  assert.equal((await summary(fresh)).unitLevels.Lawnmower ?? 0, 0, 'a fresh profile has no lawnmower');
  await fresh.run(() => townTest.importSave());
  await until(fresh, () => getComputedStyle(document.getElementById('exchange')).display !== 'none', 'the import box');
  await fresh.run((c) => {
    document.querySelector('#exchange textarea').value = c;
    document.querySelector('#exchange [data-act=main]').click();
  }, code);
  await new Promise((r) => setTimeout(r, 500));
  await firstFrame(fresh);
  await until(fresh, () => townTest.state().summary.unitLevels.Lawnmower === 1, 'the imported lawnmower', 20000);
  await fresh.closeProfile();
});

test('a second tab says the game is open elsewhere and does not start it', async () => {
  const second = await home.tab();
  await second.open(base);
  await until(second, () => document.documentElement.dataset.elsewhere === '1', 'the second tab\'s message');
  assert.match(await second.run(() => document.getElementById('message').textContent), /already open in another tab/);
  assert.equal(await second.run(() => typeof (window.Module && Module._town_time)), 'undefined', 'the game did not start');
  await second.close();
});

test('once loaded, the game starts offline from the worker\'s cache', async () => {
  // Its own server, stopped under the page: the worker alone answers the reload.
  const own = await serve(SITE, 0);
  const site = `http://127.0.0.1:${own.address().port}/`;
  const tab = await driver.profile();
  await tab.open(site);
  await firstFrame(tab);
  const cached = await until(tab, () => navigator.serviceWorker.ready.then(() => caches.keys())
    .then((keys) => keys.length && caches.open(keys[0]).then((c) => c.keys()).then((r) => r.length >= 8 && r.length)),
  'the worker\'s cache', 30000);
  assert.ok(cached >= 8);
  await until(tab, () => navigator.serviceWorker.controller !== null, 'the worker controlling the page');
  own.close();
  own.closeAllConnections();
  await tab.reload();
  await firstFrame(tab);
  assert.ok((await summary(tab)).money > 0);
  await tab.closeProfile();
});
