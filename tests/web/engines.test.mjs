// The browser build on the engines other than Chromium, each in a real window (run under
// Xvfb): Firefox ESR through its own WebDriver BiDi (npm puppeteer-core: Debian has no
// geckodriver) and WebKitGTK through Debian's WebKitWebDriver (classic WebDriver over HTTP,
// spoken here with fetch). The smoke set: it loads, draws, buys on a click, restores on reload,
// plays on in an upright column when the window is made wide (a mouse window is not a phone on
// its side) with every button on its target, exports and imports a save into a fresh profile,
// keeps a second tab out and starts offline. The phone's cases: the browser asked to keep the
// save inside a click and once, the panel's line for either answer, a save to a file and back
// (a damaged file refused), an iPhone's install steps only outside its home-screen app, the
// turn card over a paused game on a touch screen turned sideways and back, and haptics from
// clicks only, never from income.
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
// (another tab of the same profile), close(), setFiles(selector, file) (a file input given a
// file as a player picks one), downloads() (the files the page downloaded: name and text); a
// driver's profile({ preload, userAgent, downloads }) is a fresh profile's first tab, `preload`
// a list of [fn, arg] run in every page of the profile before the page's own scripts,
// `downloads` true where the test reads what the page downloads.

/// Firefox over WebDriver BiDi: one browser, a user context per profile.
async function firefox() {
  const { default: puppeteer } = await import('puppeteer-core');
  // Downloads land in a folder of the test's own, without a question.
  const downloadDir = fs.mkdtempSync(path.join(os.tmpdir(), 'town-firefox-downloads-'));
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', headless: false,
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    extraPrefsFirefox: {
      'dom.webgpu.enabled': false, 'browser.shell.checkDefaultBrowser': false,
      'browser.download.folderList': 2, 'browser.download.dir': downloadDir, 'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false, 'browser.download.alwaysOpenPanel': false,
      'browser.download.start_downloads_in_tmp_dir': false,
    },
  });
  const wrap = (context, page) => ({
    async setFiles(selector, file) { await (await page.$(selector)).uploadFile(file); },  // BiDi's input.setFiles
    // Finished downloads only (a part file is still being written).
    downloads: () => fs.readdirSync(downloadDir).filter((n) => !n.endsWith('.part'))
      .map((name) => ({ name, text: fs.readFileSync(path.join(downloadDir, name), 'utf8') })),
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
    async profile({ preload = [], userAgent } = {}) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport(PHONE);
      for (const [fn, arg] of preload) await page.evaluateOnNewDocument(fn, arg);  // BiDi's script.addPreloadScript
      if (userAgent) await page.setUserAgent(userAgent);
      const tab = wrap(context, page);
      tab.closeProfile = () => context.close();
      return tab;
    },
    async quit() {
      await browser.close();
      fs.rmSync(downloadDir, { recursive: true, force: true });
    },
  };
}

/// A user agent of the test's choosing, where the driver cannot set one.
function overrideUserAgent(agent) {
  Object.defineProperty(Navigator.prototype, 'userAgent', { get: () => agent, configurable: true });
}

/// Keeps each file the page hands to a download link (its name and its blob's text, read before
/// the link lets the blob go), then clicks the link as ever.
function recordDownloads() {
  window.__downloads = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.download && this.href.startsWith('blob:')) {
      const entry = { name: this.download, text: null };
      window.__downloads.push(entry);
      fetch(this.href).then((r) => r.text()).then((t) => { entry.text = t; });
    }
    return click.call(this);
  };
}

const freePort = () => new Promise((resolve, reject) => {
  const s = net.createServer();
  s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  s.on('error', reject);
});

/// WebKitGTK through WebKitWebDriver: a server and a session per profile (a server takes one
/// session at a time; each session has its own ephemeral data). Classic WebDriver has no script
/// run before a page's own and no user agent of its choosing: a profile with preloads opens the
/// game through a copy of its page the test server makes, `preload-N.html` beside index.html
/// with the scripts at the head of it (the same folder, so everything else the page loads is
/// the site's), and a user agent is one of those scripts, overriding navigator.userAgent. Nor
/// can it catch a download: `recordDownloads` (a preload) keeps what the page hands to its
/// download link (the file's name and its blob's text) before the link is clicked as ever.
async function webkit(pages, site) {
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
  let pageCount = 0;
  const wrap = (call, s, handle, page) => {
    const at = async () => { await call('POST', `/session/${s}/window`, { handle }); };
    const tab = {
      async open(url) {
        await at();
        const u = new URL(url);
        if (page && u.pathname === '/') url = new URL(page + u.search, u).href;
        await call('POST', `/session/${s}/url`, { url });
      },
      async setFiles(selector, file) {
        await at();
        const found = await call('POST', `/session/${s}/element`, { using: 'css selector', value: selector });
        const id = found['element-6066-11e4-a52e-4f735466cecf'];  // WebDriver's element key
        await call('POST', `/session/${s}/element/${id}/value`, { text: file });
      },
      downloads: () => tab.run(() => window.__downloads || []),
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
        return wrap(call, s, next, page);
      },
      async close() { await at(); await call('DELETE', `/session/${s}/window`); },
    };
    return tab;
  };
  const end = async (entry) => {
    if (entry.session) await entry.call('DELETE', `/session/${entry.session}`).catch(() => {});
    entry.session = null;
    entry.child.kill();
    servers.splice(servers.indexOf(entry), 1);
  };
  return {
    async profile({ preload = [], userAgent, downloads = false } = {}) {
      const scripts = [...(userAgent ? [[overrideUserAgent, userAgent]] : []), ...preload, ...(downloads ? [[recordDownloads]] : [])];
      let page = null;
      if (scripts.length > 0) {
        page = `preload-${++pageCount}.html`;
        const index = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
        pages['/' + page] = index.replace('<head>', '<head>\n<script>' +
          scripts.map(([fn, arg]) => `(${fn.toString()})(${JSON.stringify(arg ?? null)});`).join('\n') + '</script>');
      }
      const entry = await startServer();
      const { call } = entry;
      const { sessionId } = await call('POST', '/session', { capabilities: { alwaysMatch: {
        browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } });
      entry.session = sessionId;
      await call('POST', `/session/${sessionId}/window/rect`, PHONE);
      const tab = wrap(call, sessionId, await call('GET', `/session/${sessionId}/window`), page);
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

/// A game played before (by default one with far more money than a fresh start's), its records
/// written in a blank page of the site before the game's first load.
async function plant(tab, records = { GameData: { money: 5000 } }) {
  await tab.open(base + BLANK.slice(1));
  await tab.run((r) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(r)) localStorage.setItem('tiny-town/' + k, JSON.stringify(v));
  }, records);
}

before(async () => {
  assert.ok(ENGINE === 'firefox' || ENGINE === 'webkit', `TOWN_WEB_ENGINE is firefox or webkit, not ${ENGINE}`);
  assert.ok(SITE && fs.existsSync(path.join(SITE, 'town.wasm')), `no browser build at ${SITE}: run scripts/web build`);
  assert.ok(process.env.DISPLAY, 'a display (the CTest command runs this under xvfb-run)');
  fs.mkdirSync(shots, { recursive: true });  // run alone, before the Chromium tests made it
  const pages = { [BLANK]: '<!doctype html><title>blank</title>' };
  server = await serve(SITE, 0, pages);
  base = `http://127.0.0.1:${server.address().port}/`;
  driver = ENGINE === 'firefox' ? await firefox() : await webkit(pages, SITE);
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

// --- the phone's cases ---------------------------------------------------------------------
// The save's safety, haptics and a phone on its side, with the drivers' real mouse clicks (a
// click is a user activation as a tap is). What a desktop engine lacks is stood in for by a
// preload, each named where it is made.

const CARD = 'Canvas/Settings/Panel/Card/';
const AT_RISK = 'kept by this browser: may be cleared';
const QUESTION = 'Canvas/Bottom/Row/LawnmowerButton/Question';
const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/// Waits until an element can be pressed (popped in and interactable) and returns its centre.
async function ready(tab, name, ms = 15000) {
  await until(tab, (n) => { const e = townTest.layout().elements[n]; return e && e.interactable && e.rect[2] > 40; }, name, ms, name);
  return centreOf(tab, name);
}
async function clickOn(tab, name) {
  const at = await ready(tab, name);
  await tab.click(at.x, at.y);
}
/// A press the page did not get from the player (untrusted mouse events): the game hears it,
/// the browser counts no activation.
const scriptedClick = (tab, at) => tab.run(({ x, y }) => {
  const canvas = document.getElementById('canvas');
  const send = (type) => canvas.dispatchEvent(new MouseEvent(type, { clientX: x, clientY: y, button: 0, buttons: type === 'mousedown' ? 1 : 0, bubbles: true, cancelable: true }));
  send('mousedown');
  return new Promise((r) => setTimeout(r, 100)).then(() => send('mouseup'));
}, at);

/// Opens the settings panel with a click on the gear; returns its elements once popped in.
async function openPanel(tab) {
  await clickOn(tab, 'Canvas/Settings/Gear');
  await until(tab, (c) => townTest.layout().elements[c] !== undefined, 'the settings panel', 5000, CARD + 'Close');
  await sleep(600);  // the pop-in, and the platform's answers read again
  return tab.run(() => townTest.layout().elements);
}
async function closePanel(tab) {
  await clickOn(tab, CARD + 'Close');
  await until(tab, (c) => townTest.layout().elements[c] === undefined, 'the panel closed', 5000, CARD + 'Close');
}
const safetyLine = (tab) => tab.run((c) => (townTest.layout().elements[c] || {}).text, CARD + 'SaveSafety');

/// Answers the browser's storage promise: every `persist()` is recorded (whether the game had
/// drawn, whether the page was inside an activation) and answered `granted`; `persisted()`
/// answers the same across reloads. Firefox's own would put a question to the window; WebKitGTK
/// has no navigator.storage at all, so there this stands in for all of it.
function watchPersist(granted) {
  window.__persist = JSON.parse(sessionStorage.getItem('test/persist') || '[]');
  const persisted = () => Promise.resolve(localStorage.getItem('test/kept') === '1');
  const persist = () => {
    window.__persist.push({
      loaded: document.documentElement.dataset.firstFrame !== undefined,
      active: navigator.userActivation ? navigator.userActivation.isActive : null,
    });
    sessionStorage.setItem('test/persist', JSON.stringify(window.__persist));
    if (granted) localStorage.setItem('test/kept', '1');
    return Promise.resolve(granted);
  };
  if (window.StorageManager && navigator.storage) Object.assign(StorageManager.prototype, { persist, persisted });
  else Object.defineProperty(Navigator.prototype, 'storage', { value: { persist, persisted }, configurable: true });
}
const persistCalls = (tab) => tab.run(() => window.__persist);

test('the browser is asked to keep the save inside a click (a purchase or the panel), never at load, once; the panel says its answer', async () => {
  for (const { granted, via } of [{ granted: true, via: 'purchase' }, { granted: false, via: 'panel' }]) {
    const tab = await driver.profile({ preload: [[watchPersist, granted]] });
    await plant(tab);
    await tab.open(base);
    await firstFrame(tab);
    const at = await ready(tab, QUESTION, 20000);
    await sleep(500);
    assert.deepEqual(await persistCalls(tab), [], `${via}: nothing asked at load`);
    // A purchase the page did not get from the player asks nothing either.
    await scriptedClick(tab, at);
    await until(tab, () => localStorage.getItem('tiny-town/Lawnmower') !== null, 'the scripted purchase');
    assert.deepEqual(await persistCalls(tab), [], `${via}: not without a click`);
    if (via === 'purchase') {
      await clickOn(tab, 'Canvas/LotButtons/Lot0');
      await until(tab, () => window.__persist.length > 0, 'the ask after the lot\'s purchase', 5000);
    }
    const elements = await openPanel(tab);
    const calls = await persistCalls(tab);
    assert.equal(calls.length, 1, `${via}: asked once (${JSON.stringify(calls)})`);
    assert.equal(calls[0].loaded, true, `${via}: after the first frame`);
    assert.equal(calls[0].active, true, `${via}: inside the click's activation`);
    assert.equal(elements[CARD + 'SaveWhere'].text, 'Saved in this browser');
    await until(tab, (want) => (townTest.layout().elements['Canvas/Settings/Panel/Card/SaveSafety'] || {}).text === want,
      `the line "${granted ? 'protected' : AT_RISK}"`, 3000, granted ? 'protected' : AT_RISK);
    if (!granted) fs.writeFileSync(path.join(shots, `${ENGINE}-settings.png`), await tab.screenshot());
    await closePanel(tab);
    await tab.reload();
    await firstFrame(tab);
    await openPanel(tab);
    assert.equal(await safetyLine(tab), granted ? 'protected' : AT_RISK, `${via}: the answer stands after a reload`);
    assert.equal((await persistCalls(tab)).length, 1, `${via}: not asked again`);
    assert.equal(await tab.run(() => localStorage.getItem('tiny-town-page/persist')), granted ? 'granted' : 'denied');
    await tab.closeProfile();
  }
});

/// The panel's "Import file" opens the engine's own file chooser, a window no driver answers
/// (Playwright's takes the chooser over): here the page's call for it is counted and goes no
/// further, and the driver then gives the file input its file as a player's choice does.
function chooserCounted() {
  window.__choosers = 0;
  const click = HTMLInputElement.prototype.click;
  HTMLInputElement.prototype.click = function () {
    if (this.type !== 'file') return click.call(this);
    window.__choosers += 1;
  };
}

test('a save exported to a file restores the game in a fresh profile; a damaged file is refused', async () => {
  const tab = await driver.profile({ downloads: true });
  await plant(tab);
  await tab.open(base);
  await firstFrame(tab);
  await clickOn(tab, QUESTION);
  await until(tab, () => localStorage.getItem('tiny-town/Lawnmower') !== null, 'the lawnmower\'s record');
  await openPanel(tab);
  await clickOn(tab, CARD + 'ExportRow/ExportFile');
  let file;
  for (const end = Date.now() + 10000; !file && Date.now() < end; await sleep(200)) {
    [file] = (await tab.downloads()).filter((d) => d.text !== null);
  }
  assert.ok(file, 'a file was downloaded');
  assert.match(file.name, /^tiny-town-save-\d{4}-\d\d-\d\d\.txt$/);
  assert.match(file.text, /^TINYTOWN1-\S+\n$/);
  const exported = JSON.parse((await tab.run(() => townTest.state())).records.GameData).money;
  await tab.closeProfile();

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'town-engines-files-'));
  const good = path.join(dir, file.name);
  const damaged = path.join(dir, 'damaged.txt');
  fs.writeFileSync(good, file.text);
  fs.writeFileSync(damaged, file.text.slice(0, 20) + (file.text[20] === 'A' ? 'B' : 'A') + file.text.slice(21));
  const fresh = await driver.profile({ preload: [[chooserCounted]] });
  await fresh.open(base);
  await firstFrame(fresh);
  const freshGame = await fresh.run(() => localStorage.getItem('tiny-town/GameData'));
  const chooseFile = async (name, n) => {
    await openPanel(fresh);
    await clickOn(fresh, CARD + 'ImportRow/ImportFile');
    await until(fresh, (k) => window.__choosers === k, 'the file chooser asked for', 5000, n);
    await fresh.setFiles('#import-file', name);
  };
  await chooseFile(damaged, 1);
  await until(fresh, () => document.querySelector('#exchange .error').textContent, 'the refusal', 5000);
  assert.match(await fresh.run(() => document.querySelector('#exchange .error').textContent), /This save code is damaged/);
  assert.equal(await fresh.run(() => localStorage.getItem('tiny-town/GameData')), freshGame, 'a refused file changes nothing');
  await fresh.run(() => document.querySelector('#exchange [data-act=close]').click());
  await closePanel(fresh);
  await chooseFile(good, 2);
  await sleep(500);
  await firstFrame(fresh);
  const imported = await until(fresh, () => { const s = townTest.state(); return s.summary.unitLevels.Lawnmower === 1 && s; }, 'the imported lawnmower', 20000);
  assert.ok(imported.summary.money >= exported, `the exported money (${exported}), not a fresh start's (${imported.summary.money})`);
  assert.match(await fresh.run(() => localStorage.getItem('tiny-town/SaveBeforeImport')), /^#\d+-[0-9a-f]{8} TINYTOWN1-/, 'the fresh save is kept aside');
  await fresh.closeProfile();
  fs.rmSync(dir, { recursive: true, force: true });
});

/// An iPhone's home-screen app says so through `navigator.standalone`, which no desktop engine has.
function iphoneStandalone(standalone) {
  Object.defineProperty(Navigator.prototype, 'standalone', { get: () => standalone, configurable: true });
}

test('an iPhone\'s install steps are shown only outside the home-screen app; this engine\'s own browser shows none', async () => {
  const cases = [
    { name: 'this engine as it is', steps: false, where: 'Saved in this browser', line: AT_RISK },
    { name: 'an iPhone\'s Safari', ios: true, standalone: false, steps: true, where: 'Saved in this browser', line: AT_RISK },
    { name: 'the iPhone\'s home-screen app', ios: true, standalone: true, steps: false, where: 'Saved in the installed app', line: 'protected' },
  ];
  for (const c of cases) {
    const tab = await driver.profile({
      preload: [[watchPersist, false], ...(c.ios ? [[iphoneStandalone, c.standalone]] : [])],
      ...(c.ios ? { userAgent: IPHONE } : {}),
    });
    await tab.open(base);
    await firstFrame(tab);
    if (c.ios) assert.match(await tab.run(() => navigator.userAgent), /iPhone/, `${c.name}: the user agent`);
    await sleep(300);
    const elements = await openPanel(tab);
    assert.equal(CARD + 'Install' in elements, false, `${c.name}: no install button (no engine's offer here)`);
    assert.equal(CARD + 'InstallSteps' in elements, c.steps, `${c.name}: the steps`);
    if (c.steps) assert.match(elements[CARD + 'InstallSteps'].text, /tap Share,\nthen Add to Home Screen/);
    assert.equal(elements[CARD + 'SaveWhere'].text, c.where, c.name);
    assert.equal(elements[CARD + 'SaveSafety'].text, c.line, c.name);
    if (c.steps) fs.writeFileSync(path.join(shots, `${ENGINE}-settings-iphone.png`), await tab.screenshot());
    await tab.closeProfile();
  }
});

/// A touch screen: the page's "phone on its side" asks for a coarse pointer, which a desktop
/// engine under Xvfb (a mouse, no touch emulation through these drivers) never has; every other
/// part of the query (landscape, the height) stays the engine's own, its changes included.
function touchScreen() {
  const real = window.matchMedia.bind(window);
  window.matchMedia = (q) => real(q.replace(/\s*and\s*\(pointer:\s*coarse\)/, ''));
}

const LOTS = { GameData: { money: 1e7, stars: 500, segmentsLevels: [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1] }, Lawnmower: { position: 0, level: 10 } };

test('a phone turned sideways pauses under the turn card, saved, and turned back keeps every button on its target', async () => {
  const tab = await driver.profile({ preload: [[touchScreen]] });
  await plant(tab, LOTS);
  await tab.open(base);
  await firstFrame(tab);
  await until(tab, () => townTest.time() > 3, 'three seconds of game time', 30000);
  const onTargets = (layout, when) => {
    assert.ok(layout.lots.length >= 3, `${when}: the lots' buttons are shown (${layout.lots.length})`);
    for (const { name, point, rect: [x, y, w, h] } of layout.lots) {
      assert.ok(point[0] >= x - 1 && point[0] <= x + w + 1 && point[1] >= y - h - 1 && point[1] <= y + h + 1,
        `${when}: ${name}'s button [${[x, y, w, h].map(Math.round)}] is on its lot at (${point.slice(0, 2).map(Math.round)})`);
    }
    for (const { name, rect: [x, y, w, h] } of layout.controls) {
      assert.ok(x >= -1 && y >= -1 && x + w <= layout.screen[0] + 1 && y + h <= layout.screen[1] + 1, `${when}: ${name} is inside the screen`);
    }
    return layout.lots.map((l) => [l.name, l.rect.map(Math.round)]);
  };
  const upright = onTargets(await lotsAndControls(tab), 'upright');
  for (const round of [1, 2]) {
    await tab.resize(PHONE.height, PHONE.width);
    await until(tab, () => townTest.paused(), `round ${round}: the pause`, 10000);
    const held = await tab.run(() => {
      const card = document.getElementById('turn').getBoundingClientRect();
      const text = document.getElementById('turn-title').getBoundingClientRect();
      const r = localStorage.getItem('tiny-town/GameData');
      return {
        card: [card.left, card.top, card.right, card.bottom], text: [text.left, text.top, text.right, text.bottom],
        viewport: [innerWidth, innerHeight], shown: getComputedStyle(document.getElementById('turn')).display,
        time: townTest.time(), money: townTest.state().summary.money, saved: JSON.parse(r.slice(r.indexOf('{'))).money,
      };
    });
    assert.equal(held.shown, 'flex', `round ${round}: the turn card is shown`);
    assert.deepEqual(held.card, [0, 0, ...held.viewport], `round ${round}: the card covers the screen`);
    assert.ok(held.text[0] >= 0 && held.text[2] <= held.viewport[0] && held.text[1] >= 0 && held.text[3] <= held.viewport[1],
      `round ${round}: the card's words are inside the screen`);
    assert.equal(held.saved, held.money, `round ${round}: the money in play is in the store`);
    if (round === 1) fs.writeFileSync(path.join(shots, `${ENGINE}-sideways.png`), await tab.screenshot());
    await sleep(700);
    assert.equal(await tab.run(() => townTest.time()), held.time, `round ${round}: no game time passes sideways`);
    await tab.resize(PHONE.width, PHONE.height);
    await until(tab, (t) => !townTest.paused() && townTest.time() > t + 0.5, `round ${round}: play again`, 10000, held.time);
    assert.equal(await tab.run(() => getComputedStyle(document.getElementById('turn')).display), 'none');
    assert.deepEqual(onTargets(await lotsAndControls(tab), `upright again (round ${round})`), upright,
      `round ${round}: the lot buttons are where they were`);
  }
  await tab.closeProfile();
});

/// Records every call of `navigator.vibrate`, then makes it where the engine has one. Neither
/// Firefox ESR nor WebKitGTK has one: there the recorder stands in for it (so the game offers
/// haptics, and its calls can be counted).
function watchVibrate() {
  window.__vibrations = [];
  const real = Navigator.prototype.vibrate;
  Navigator.prototype.vibrate = function (ms) {
    window.__vibrations.push(ms);
    return real ? real.call(this, ms) : true;
  };
}

test('haptics follow the player\'s clicks: none before the first, one for a click, none from a late game\'s income', async () => {
  const tab = await driver.profile({ preload: [[watchVibrate]] });
  await plant(tab, { GameData: { money: 1e7, segmentsLevels: new Array(16).fill(2) }, Lawnmower: { position: 0, level: 40 },
    Postman: { position: 0, level: 30 }, Biker: { position: 0, level: 20 } });
  // Frames of a tenth of a second: a minute of the game in a few seconds of the test's.
  await tab.open(base + '?args=' + encodeURIComponent('--dt 0.1'));
  await firstFrame(tab);
  const upgrade = 'Canvas/Bottom/Row/LawnmowerButton/Upgrade';
  const level = async () => (await summary(tab)).unitLevels.Lawnmower;
  const vibrations = () => tab.run(() => window.__vibrations.length);
  await ready(tab, upgrade);
  const start = await level();
  await scriptedClick(tab, await centreOf(tab, upgrade));
  await until(tab, (l) => townTest.state().summary.unitLevels.Lawnmower > l, 'the scripted upgrade', 5000, start);
  assert.equal(await vibrations(), 0, 'no vibrate before the first click');
  await clickOn(tab, upgrade);
  await until(tab, (l) => townTest.state().summary.unitLevels.Lawnmower > l + 1, 'the clicked upgrade', 5000, start);
  assert.equal(await vibrations(), 1, 'the player\'s click is felt');
  const from = await tab.run(() => ({ time: townTest.time(), money: townTest.state().summary.money }));
  await until(tab, (t) => townTest.time() >= t + 60, 'a minute of income', 120000, from.time);
  const to = (await summary(tab)).money;
  assert.ok(to > from.money, `income arrived (${from.money} -> ${to})`);
  assert.equal(await vibrations(), 1, 'income calls no vibrate');
  await tab.closeProfile();
});
