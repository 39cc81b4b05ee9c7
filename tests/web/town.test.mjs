// The browser build in Debian's Chromium (headless, SwiftShader), on a phone's viewport with
// touch: what a player does with a finger, what lands in localStorage, and that the browser
// runs the same game as the desktop build and `town --headless`.
//
// Environment: TOWN_WEB_SITE (the built site folder), TOWN_BINARY (the native town, for the
// comparisons), CHROMIUM (default /usr/bin/chromium).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from '../../tools/web/serve.mjs';
import { decodePng } from './png.mjs';

const SITE = process.env.TOWN_WEB_SITE;
const TOWN = process.env.TOWN_BINARY;
const PHONE = { width: 390, height: 844 };
// A fresh game starts with the balance's money, whatever the designers set it to.
const BASE_MONEY = JSON.parse(fs.readFileSync(
  new URL('../../assets/Data/Settings.json', import.meta.url), 'utf8')).baseMoney;
const FIRST_FRAME_LIMIT_MS = 20000;  // a loaded machine; the budget is measured, not asserted here

let browser, server, base, work;
const scripts = {};

before(async () => {
  assert.ok(SITE && fs.existsSync(path.join(SITE, 'town.wasm')),
    `no browser build at ${SITE}: run scripts/web build`);
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'town-web-'));
  if (process.env.TOWN_WEB_SHOTS) fs.mkdirSync(process.env.TOWN_WEB_SHOTS, { recursive: true });
  server = await serve(SITE, 0, scripts);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

/// A fresh browser profile on a phone.
function phone(deviceScaleFactor = 1) {
  return browser.newContext({ viewport: PHONE, deviceScaleFactor, hasTouch: true, isMobile: true });
}

async function open(context, query = '') {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.goto(base + query);
  await waitFirstFrame(page);
  return page;
}

const waitFirstFrame = (page) =>
  page.waitForFunction(() => document.documentElement.dataset.firstFrame, null, { timeout: FIRST_FRAME_LIMIT_MS });
const record = (page, key) => page.evaluate((k) => localStorage.getItem('tiny-town/' + k), key);
const state = (page) => page.evaluate(() => townTest.state());

/// The centre of an interface element in CSS pixels (the layout is in drawable pixels from the
/// bottom-left corner).
async function centre(page, element) {
  const { layout, ratio, height } = await page.evaluate(() => ({
    layout: townTest.layout(),
    ratio: document.getElementById('canvas').width / document.getElementById('canvas').clientWidth,
    height: document.getElementById('canvas').height,
  }));
  const e = layout.elements[element];
  assert.ok(e, `no element ${element}`);
  const [x, y, w, h] = e.rect;
  return { x: (x + w / 2) / ratio, y: (height - (y + h / 2)) / ratio };
}

/// A game played before in this profile, with `money` (far more than a fresh start's): the
/// context's first page starts from it, later ones from what the game saved.
function plantGame(context, money) {
  return context.addInitScript((game) => {
    if (localStorage.getItem('test/planted') !== null) return;
    localStorage.setItem('test/planted', '1');
    localStorage.setItem('tiny-town/GameData', game);
  }, JSON.stringify({ money }));
}
const PLANTED_MONEY = 5000;

const QUESTION = 'Canvas/Bottom/Row/LawnmowerButton/Question';
const TOWN_SPOT = { x: 195, y: 430 };

/// Waits until the lawnmower's "?" has popped in and can be pressed.
async function questionReady(page) {
  await page.waitForFunction((q) => {
    const e = townTest.layout().elements[q];
    return e && e.interactable && e.rect[2] > 40;
  }, QUESTION, { timeout: 15000 });
  return centre(page, QUESTION);
}

function touch(cdp, type, points) {
  return cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, id) => ({ x: p.x, y: p.y, id: p.id ?? id })) });
}

test('the first frame comes, at a drawable size capped at twice the CSS size', async () => {
  for (const [ratio, expected] of [[1, 1], [3, 2]]) {
    const context = await phone(ratio);
    const page = await open(context);
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return { width: c.width, height: c.height, ms: window.townFirstFrameMs, loading: getComputedStyle(document.getElementById('loading')).display };
    });
    assert.equal(canvas.width, PHONE.width * expected);
    assert.equal(canvas.height, PHONE.height * expected);
    assert.equal(canvas.loading, 'none', 'the loading bar goes with the first frame');
    console.log(`first frame at ratio ${ratio}: ${canvas.ms.toFixed(0)} ms after the page's start`);
    await page.screenshot({ path: path.join(process.env.TOWN_WEB_SHOTS || work, `phone-ratio${ratio}.png`) });
    await context.close();
  }
});

test('the interface keeps inside the safe area of a phone with a notch', async () => {
  const context = await phone(2);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 47, bottom: 34, left: 0, right: 0 } });
  await page.goto(base);
  await waitFirstFrame(page);
  const top = await page.evaluate(() => townTest.layout().elements['Canvas/Top'].rect);
  await context.close();
  // Drawable pixels from the bottom-left corner, at twice the CSS size.
  assert.deepEqual([Math.round(top[1]), Math.round(top[1] + top[3])], [34 * 2, (PHONE.height - 47) * 2]);
});

test('a tap on the lawnmower "?" buys it, the record is stored, and a reload restores it', async () => {
  const context = await phone();
  await plantGame(context, PLANTED_MONEY);
  const page = await open(context);
  assert.equal(await record(page, 'Lawnmower'), null);
  const at = await questionReady(page);
  await page.touchscreen.tap(at.x, at.y);
  await page.waitForFunction(() => localStorage.getItem('tiny-town/Lawnmower') !== null, null, { timeout: 5000 });
  const before = await state(page);
  assert.equal(before.summary.unitLevels.Lawnmower, 1);
  await page.reload();
  await waitFirstFrame(page);
  const after = await state(page);
  assert.equal(after.summary.unitLevels.Lawnmower, 1);
  const saved = JSON.parse(before.records.GameData).money;
  assert.ok(saved < PLANTED_MONEY && saved > BASE_MONEY, `the purchase was paid from the planted game (${saved})`);
  assert.ok(after.summary.money >= saved, `the money after the purchase, not a fresh start (${after.summary.money})`);
  assert.equal(JSON.parse(after.records.GameData).money >= JSON.parse(before.records.GameData).money, true);
  await context.close();
});

test('a held finger boosts and lifting it ends the boost; a second finger is ignored', async () => {
  const context = await phone();
  const page = await open(context);
  const at = await questionReady(page);
  const cdp = await context.newCDPSession(page);
  const boosting = () => page.evaluate(() => townTest.boosting());

  // The fingers the canvas hears go down and lift, by their browser identifiers.
  await page.evaluate(() => {
    window.__fingers = { down: [], lifted: [] };
    const c = document.getElementById('canvas');
    c.addEventListener('touchstart', (e) => { for (const t of e.changedTouches) __fingers.down.push(t.identifier); }, true);
    c.addEventListener('touchend', (e) => { for (const t of e.changedTouches) __fingers.lifted.push(t.identifier); }, true);
  });
  await touch(cdp, 'touchStart', [TOWN_SPOT]);
  await page.waitForFunction(() => townTest.boosting(), null, { timeout: 3000 });
  // A second finger taps the "?" while the first holds: nothing is bought, the boost holds.
  await touch(cdp, 'touchStart', [TOWN_SPOT, { ...at, id: 1 }]);
  await page.waitForTimeout(150);
  // The second finger lifts while the first stays. The devtools protocol lifts fingers only all
  // at once, so the page sends the touchend a phone would: the second finger changed, the
  // first still touching.
  const lift = await page.evaluate(({ first, second }) => {
    const c = document.getElementById('canvas');
    const [firstId, secondId] = __fingers.down;
    const finger = (identifier, p) => new Touch({ identifier, target: c, clientX: p.x, clientY: p.y, pageX: p.x, pageY: p.y });
    c.dispatchEvent(new TouchEvent('touchend', {
      bubbles: true, cancelable: true, touches: [finger(firstId, first)], targetTouches: [finger(firstId, first)],
      changedTouches: [finger(secondId, second)],
    }));
    return { down: [...__fingers.down], lifted: [...__fingers.lifted] };
  }, { first: TOWN_SPOT, second: at });
  assert.equal(new Set(lift.down).size, 2, `two fingers went down (${lift.down})`);
  assert.deepEqual(lift.lifted, [lift.down[1]], 'the canvas heard the second finger lift, and only it');
  await page.waitForTimeout(300);
  assert.equal(await boosting(), true, 'the first finger still holds');
  assert.equal(await record(page, 'Lawnmower'), null, 'the second finger bought nothing');
  await touch(cdp, 'touchEnd', []);
  await page.waitForFunction(() => !townTest.boosting(), null, { timeout: 3000 });
  // A cancelled touch counts as lifting.
  await touch(cdp, 'touchStart', [TOWN_SPOT]);
  await page.waitForFunction(() => townTest.boosting(), null, { timeout: 3000 });
  await touch(cdp, 'touchCancel', []);
  await page.waitForFunction(() => !townTest.boosting(), null, { timeout: 3000 });
  assert.equal((await state(page)).summary.unitLevels.Lawnmower, 0);
  await context.close();
});

/// Makes every localStorage write fail as a full storage does; `false` puts writes back.
function failWrites(page, fail) {
  return page.evaluate((f) => {
    if (f) {
      window.__setItem = window.__setItem || Storage.prototype.setItem;
      Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); };
    } else if (window.__setItem) {
      Storage.prototype.setItem = window.__setItem;
    }
  }, fail);
}

test('a refused write is reported once, kept and retried until it lands', async () => {
  const context = await phone();
  const page = await open(context);
  const at = await questionReady(page);
  await failWrites(page, true);
  await page.touchscreen.tap(at.x, at.y);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('store-note')).display !== 'none', null, { timeout: 5000 });
  assert.match(await page.textContent('#store-note'), /cannot be saved right now/);
  assert.equal(await record(page, 'Lawnmower'), null);
  assert.equal((await state(page)).summary.unitLevels.Lawnmower, 1, 'the game goes on');
  await page.waitForTimeout(1500);  // retries meanwhile fail too
  await failWrites(page, false);
  await page.waitForFunction(() => localStorage.getItem('tiny-town/Lawnmower') !== null, null, { timeout: 5000 });
  await page.waitForFunction(() => getComputedStyle(document.getElementById('store-note')).display === 'none', null, { timeout: 3000 });
  assert.equal(await page.evaluate(() => localStorage.getItem('tiny-town/#journal')), null, 'no commit left half done');
  await context.close();
});

test('a busy town\'s earnings commit at most every half second; a purchase is one commit at once', async () => {
  const context = await phone();
  // A town earning many times a second: the four units at level 60 on every lot.
  await context.addInitScript(() => {
    if (localStorage.getItem('test/planted') !== null) return;
    localStorage.setItem('test/planted', '1');
    localStorage.setItem('tiny-town/GameData', JSON.stringify({ money: 1e12, stars: 0, segmentsLevels: Array(16).fill(2) }));
    for (const [unit, at] of [['Lawnmower', 0], ['Postman', 0.2], ['Biker', 0.4], ['Taxi', 0.6]]) {
      localStorage.setItem('tiny-town/' + unit, JSON.stringify({ position: at, level: 60 }));
    }
    // When each commit's journal was written, and what it held.
    window.__commits = [];
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (key === 'tiny-town/#journal') {
        __commits.push({ at: performance.now(), keys: Object.keys(JSON.parse(value)) });
      }
      return set.call(this, key, value);
    };
  });
  const page = await open(context);
  await page.waitForFunction(() => townTest.time() > 2, null, { timeout: 15000 });
  const cdp = await context.newCDPSession(page);
  await touch(cdp, 'touchStart', [TOWN_SPOT]);
  await page.waitForFunction(() => townTest.boosting(), null, { timeout: 5000 });
  const first = await page.evaluate(() => ({ commits: __commits.length, money: townTest.state().summary.money }));
  await page.waitForTimeout(3000);
  const held = await page.evaluate((n) => ({ commits: __commits.slice(n), money: townTest.state().summary.money }), first.commits);
  await touch(cdp, 'touchEnd', []);
  assert.ok(held.money > first.money, 'the town earned while the boost was held');
  assert.ok(held.commits.length >= 2, `the earnings were committed (${held.commits.length} commits)`);
  const gaps = held.commits.slice(1).map((c, i) => c.at - held.commits[i].at);
  // A star thrown or caught is saved at once (Save), so one short gap is allowed for it.
  assert.ok(gaps.filter((g) => g < 490).length <= 1, `earnings are held up to 500 ms between commits (gaps ${gaps.map(Math.round)})`);

  // Hiding the page commits what is held at once: the store has the money in play.
  await setHidden(page, true);
  const hidden = await page.evaluate(() => {
    const r = localStorage.getItem('tiny-town/GameData');
    const r2 = localStorage.getItem('tiny-town/#2/GameData');
    const read = (t) => (t === null ? null : { commit: Number(t.slice(1, t.indexOf('-'))), money: JSON.parse(t.slice(t.indexOf('{'))).money });
    const copies = [read(r), read(r2)].filter((c) => c !== null).sort((x, y) => y.commit - x.commit);
    return { saved: copies[0].money, money: townTest.state().summary.money };
  });
  assert.equal(hidden.saved, hidden.money, 'the held earnings are committed when the page is hidden');
  await context.close();
});

test('a commit cut short is finished at the next start; a journal that cannot be read is kept aside', async () => {
  const context = await phone();
  const page = await open(context);
  // What a commit leaves when the page dies between its journal and its records, planted before
  // the next start reads the store (the page going away commits the time it was last seen, over
  // a journal planted while it runs).
  await context.addInitScript(() => {
    const journal = sessionStorage.getItem('test/journal');
    if (journal === null) return;
    sessionStorage.removeItem('test/journal');
    localStorage.setItem('tiny-town/#journal', journal);
  });
  const plantJournal = (text) => page.evaluate((t) => sessionStorage.setItem('test/journal', t), text);
  await plantJournal(JSON.stringify({ Lawnmower: '{"position":0.5,"level":2}' }));
  await page.reload();
  await waitFirstFrame(page);
  assert.equal((await state(page)).summary.unitLevels.Lawnmower, 2);
  assert.equal(await page.evaluate(() => localStorage.getItem('tiny-town/#journal')), null);
  await plantJournal('{"Lawnmower": "cut');
  await page.reload();
  await waitFirstFrame(page);
  assert.equal(await page.evaluate(() => localStorage.getItem('tiny-town/#journal.unreadable')), '{"Lawnmower": "cut');
  assert.equal((await state(page)).summary.unitLevels.Lawnmower, 2, 'the records stand as they were');
  await context.close();
});

test('a commit the browser stops half-way is finished at the next start', async () => {
  const context = await phone();
  const page = await open(context);
  const at = await questionReady(page);
  // The browser refuses the lawnmower's record but takes the rest: the purchase's commit stops
  // after the game record, as when the page dies in the middle of it.
  await page.evaluate(() => {
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, v) {
      if (k.startsWith('tiny-town/') && k.endsWith('Lawnmower')) throw new DOMException('full', 'QuotaExceededError');
      return set.call(this, k, v);
    };
  });
  await page.touchscreen.tap(at.x, at.y);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('store-note')).display !== 'none', null, { timeout: 5000 });
  assert.equal((await state(page)).summary.unitLevels.Lawnmower, 1);
  await page.reload();
  await waitFirstFrame(page);
  const after = await state(page);
  assert.equal(after.summary.unitLevels.Lawnmower, 1, 'the lawnmower paid for is there');
  assert.equal(await page.evaluate(() => localStorage.getItem('tiny-town/#journal')), null);
  await context.close();
});

/// A finished first town (the monument full, every lot upgraded, a lawnmower bought) planted in
/// the profile before its first page, as plantGame does.
function plantFinishedTown(context) {
  return context.addInitScript(() => {
    if (localStorage.getItem('test/planted') !== null) return;
    localStorage.setItem('test/planted', '1');
    localStorage.setItem('tiny-town/GameData', JSON.stringify({ money: 9e9, stars: 12, centralObjectLevel: 8,
      segmentsLevels: Array(16).fill(2) }));
    localStorage.setItem('tiny-town/Lawnmower', '{"position":0.5,"level":30}');
  });
}

/// Waits for an interface element to be shown at its size and pressable, then taps it.
async function tapWhenReady(page, element) {
  await page.waitForFunction((q) => {
    const e = townTest.layout().elements[q];
    return e && e.interactable && e.rect[2] > 40;
  }, element, { timeout: 15000 });
  await page.waitForTimeout(400);  // a pop-in tween
  const at = await centre(page, element);
  await page.touchscreen.tap(at.x, at.y);
}

const OFFER = 'Canvas/NextTown/Offer';
const FOUND = 'Canvas/NextTown/Panel/Card/Found';

/// Whether the page's records are the new second town's: no trace of the first town's game or
/// units (the new town's first frame has written its own game record).
async function isSecondTown(page) {
  const { records, summary } = await state(page);
  return /"number":2/.test(records.Town || '') && records.Lawnmower === undefined && summary.money === BASE_MONEY &&
    summary.monumentLevel === 0;
}

test('a town founded through its offer is one commit: the page reloads into the second town', async () => {
  const context = await phone();
  await plantFinishedTown(context);
  const page = await open(context);
  await tapWhenReady(page, OFFER);
  await Promise.all([page.waitForNavigation(), tapWhenReady(page, FOUND)]);
  await waitFirstFrame(page);
  assert.ok(await isSecondTown(page), JSON.stringify(await state(page)));
  assert.equal(await page.evaluate(() => localStorage.getItem('tiny-town/#journal')), null);
  await context.close();
});

test('a founding the browser stops half-way, or cut short after its journal, is finished at the next start', async () => {
  const context = await phone();
  await plantFinishedTown(context);
  const page = await open(context);
  // The browser refuses the new town's record but takes the rest: the founding's commit stops
  // part-way, some of the old town's records gone, as when the page dies in the middle of it.
  await page.evaluate(() => {
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, v) {
      if (k.startsWith('tiny-town/') && k.endsWith('/Town')) throw new DOMException('full', 'QuotaExceededError');
      return set.call(this, k, v);
    };
  });
  await tapWhenReady(page, OFFER);
  await tapWhenReady(page, FOUND);
  await page.waitForFunction(() => localStorage.getItem('tiny-town/#journal') !== null, null, { timeout: 5000 });
  assert.equal(await record(page, 'Town'), null, 'the new town is not in the records yet');
  assert.match(await page.evaluate(() => localStorage.getItem('tiny-town/#journal')), /"Town"/, 'but in the journal');
  await page.reload();
  await waitFirstFrame(page);
  assert.ok(await isSecondTown(page), JSON.stringify(await state(page)));
  assert.equal(await page.evaluate(() => localStorage.getItem('tiny-town/#journal')), null);
  await context.close();

  // The same founding's journal, left by a page that died before writing any of its records:
  // written while no game runs (a page of the site without one), then the game starts.
  const second = await phone();
  await plantFinishedTown(second);
  const first = await open(second);
  await first.close();
  const site = await second.newPage();
  await site.goto(base + 'manifest.webmanifest');
  await site.evaluate(() => {
    const changes = {};
    for (const k of ['GameData', 'Lawnmower']) {
      changes[k] = null;
      changes['#2/' + k] = null;
    }
    changes.Town = '{"number":2}';
    localStorage.setItem('tiny-town/#journal', JSON.stringify(changes));
  });
  await site.goto(base);
  await waitFirstFrame(site);
  assert.ok(await isSecondTown(site), JSON.stringify(await state(site)));
  assert.equal(await site.evaluate(() => localStorage.getItem('tiny-town/#journal')), null);
  await second.close();
});

test('a damaged record reads as its last good copy, and the page says so once', async () => {
  const context = await phone();
  await plantGame(context, PLANTED_MONEY);
  const page = await open(context);
  const at = await questionReady(page);
  await page.touchscreen.tap(at.x, at.y);
  // Both of the game record's items written: the planted one and the game's since.
  await page.waitForFunction(() => localStorage.getItem('tiny-town/Lawnmower') !== null &&
    localStorage.getItem('tiny-town/#2/GameData') !== null, null, { timeout: 5000 });
  await page.close();
  // The newest copy of the game record is cut short while the game is away (a page with no
  // game on the same site).
  const site = await context.newPage();
  await site.goto(base + 'manifest.webmanifest');
  const copies = await site.evaluate(() => {
    const commit = (v) => (/^#(\d+)-/.exec(v) || [0, 0])[1] * 1;
    const items = ['tiny-town/GameData', 'tiny-town/#2/GameData'].map((k) => ({ k, v: localStorage.getItem(k) }));
    items.sort((a, b) => commit(b.v) - commit(a.v));
    localStorage.setItem(items[0].k, items[0].v.slice(0, items[0].v.length - 6));
    return items.map((i) => i.v.replace(/^#\d+-[0-9a-f]{8} /, ''));
  });
  const older = JSON.parse(copies[1]).money;
  assert.ok(older > BASE_MONEY, `the copy before holds the planted game (${older})`);
  await site.goto(base);
  await waitFirstFrame(site);
  const healed = await state(site);
  assert.equal(await record(site, 'GameData.unreadable'), null, 'nothing was set aside');
  assert.ok(healed.summary.money >= older, `the money of the copy before (${older}), not a fresh start's (${healed.summary.money})`);
  assert.equal(healed.summary.unitLevels.Lawnmower, 1);
  await site.waitForFunction(() => getComputedStyle(document.getElementById('heal-note')).display !== 'none', null, { timeout: 3000 });
  assert.match(await site.textContent('#heal-note'), /damaged.*copy saved just before/);
  // Once: the next start finds the save sound and says nothing.
  await site.waitForFunction(() => /^#\d+-/.test(localStorage.getItem('tiny-town/GameData')) &&
    /^#\d+-/.test(localStorage.getItem('tiny-town/#2/GameData')), null, { timeout: 15000 });
  await site.reload();
  await waitFirstFrame(site);
  await site.waitForTimeout(500);
  assert.equal(await site.evaluate(() => getComputedStyle(document.getElementById('heal-note')).display), 'none');
  assert.ok((await state(site)).summary.money >= older);
  await context.close();
});

test('hiding the page commits at once and pauses the game; coming back does not count the time away', async () => {
  const context = await phone();
  const page = await open(context);
  const at = await questionReady(page);
  await failWrites(page, true);
  await page.touchscreen.tap(at.x, at.y);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('store-note')).display !== 'none', null, { timeout: 5000 });
  // Writes work again, and the page is hidden before the next once-a-second retry.
  const result = await page.evaluate(() => {
    Storage.prototype.setItem = window.__setItem;
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    return { stored: localStorage.getItem('tiny-town/Lawnmower'), time: townTest.time() };
  });
  assert.notEqual(result.stored, null, 'committed inside the visibilitychange event');
  await page.waitForTimeout(1000);
  assert.equal(await page.evaluate(() => townTest.time()), result.time, 'no frames while hidden');
  // Shown again: the game time of the first frame back is at most the real time since (a frame
  // that counted the second away would be a whole clamped third of a second).
  const back = await page.evaluate((before) => new Promise((resolve) => {
    const shown = performance.now();
    Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
    Object.defineProperty(document, 'hidden', { value: false, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    const poll = () => {
      const t = townTest.time();
      if (t > before) resolve({ game: t - before, real: (performance.now() - shown) / 1000 });
      else requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
  }), result.time);
  assert.ok(back.game <= back.real + 0.01,
    `the second away was not game time (${back.game.toFixed(3)} s of game in the first ${back.real.toFixed(3)} s back)`);
  await context.close();
});

/// Hides the page (true) or shows it again, as a phone does when the player leaves the browser.
function setHidden(page, hidden) {
  return page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
    Object.defineProperty(document, 'hidden', { value: h, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

/// Opens the settings panel, taps each of its elements in turn and closes it.
async function tapInPanel(page, elements) {
  const gear = await centre(page, 'Canvas/Settings/Gear');
  await page.touchscreen.tap(gear.x, gear.y);
  const card = 'Canvas/Settings/Panel/Card/';
  await page.waitForFunction((e) => {
    const found = townTest.layout().elements[e];
    return found && found.interactable && found.rect[2] > 40;
  }, card + elements[0], { timeout: 10000 });
  await page.waitForTimeout(400);  // the card's pop-in tween
  for (const e of elements) {
    const at = await centre(page, card + e);
    await page.touchscreen.tap(at.x, at.y);
    await page.waitForTimeout(100);
  }
  const close = await centre(page, card + 'Close');
  await page.touchscreen.tap(close.x, close.y);
}

/// The mixer's pulls over `ms` once what was asked for before has settled.
async function pullsOver(page, ms) {
  await page.waitForTimeout(300);
  const before = (await page.evaluate(() => townTest.audio())).pulls;
  await page.waitForTimeout(ms);
  return (await page.evaluate(() => townTest.audio())).pulls - before;
}

test('sound pulls nothing while the page is hidden or effects and music are both off, on the worklet and the script node', async () => {
  for (const [query, node] of [['', 'worklet'], ['?audio=script', 'script']]) {
    const context = await phone();
    const page = await open(context, query);
    assert.equal((await page.evaluate(() => townTest.audio())).state, null, `${node}: no audio context before a touch`);
    // Browsers start sound at a touch: the context is made then, and its node once the
    // worklet's module has loaded.
    await page.touchscreen.tap(TOWN_SPOT.x, TOWN_SPOT.y);
    await page.waitForFunction(() => townTest.audio().state === 'running' && townTest.audio().node !== null, null, { timeout: 5000 });
    assert.equal((await page.evaluate(() => townTest.audio())).node, node);
    assert.ok(await pullsOver(page, 1000) > 10, `${node}: the music is mixed while shown`);

    await setHidden(page, true);
    assert.equal(await pullsOver(page, 1000), 0, `${node}: nothing pulled while hidden`);
    assert.equal((await page.evaluate(() => townTest.audio())).state, 'suspended');
    await setHidden(page, false);
    await page.waitForFunction(() => townTest.audio().state === 'running', null, { timeout: 5000 });
    assert.ok(await pullsOver(page, 1000) > 10, `${node}: pulled again once shown`);

    await tapInPanel(page, ['SoundRow/Switch', 'MusicRow/Switch']);
    assert.equal(await pullsOver(page, 1000), 0, `${node}: nothing pulled with effects and music off`);
    await tapInPanel(page, ['MusicRow/Switch']);
    await page.waitForFunction(() => townTest.audio().state === 'running', null, { timeout: 5000 });
    assert.ok(await pullsOver(page, 1000) > 10, `${node}: the music back on is pulled again`);
    await context.close();
  }
});

/// The game's frames and the page's animation frames over two seconds.
const framesOverTwoSeconds = (page) => page.evaluate(() => new Promise((resolve) => {
  let animation = 0;
  const count = () => { animation += 1; requestAnimationFrame(count); };
  requestAnimationFrame(count);
  const first = townTest.frames();
  setTimeout(() => resolve({ game: townTest.frames() - first, animation }), 2000);
}));
const canvasSize = (page) => page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);

test('the battery saver draws every other animation frame at 1.5 times the CSS size at most, and survives a reload', async () => {
  const context = await phone(2);
  const page = await open(context);
  const full = await framesOverTwoSeconds(page);
  assert.ok(Math.abs(full.game - full.animation) <= 3, `without it every animation frame is drawn (${JSON.stringify(full)})`);
  assert.deepEqual(await canvasSize(page), [PHONE.width * 2, PHONE.height * 2]);

  await tapInPanel(page, ['BatterySaverRow/Switch']);
  await page.waitForTimeout(300);
  const check = async (when) => {
    assert.deepEqual(await canvasSize(page), [PHONE.width * 1.5, PHONE.height * 1.5], `${when}: the drawable at 1.5x`);
    const saver = await framesOverTwoSeconds(page);
    assert.ok(Math.abs(saver.game - saver.animation / 2) <= 3, `${when}: every other frame (${JSON.stringify(saver)})`);
    assert.ok(saver.game <= 2 * 31, `${when}: at most 30 frames a second (${saver.game} in 2 s)`);
    console.log(`${when}: ${saver.game} frames in 2 s with the battery saver, ${saver.animation} animation frames`);
  };
  await check('switched on');
  assert.equal(JSON.parse(await record(page, 'Preferences').then((r) => r.replace(/^#\d+-[0-9a-f]{8} /, ''))).batterySaver, true);
  await page.reload();
  await waitFirstFrame(page);
  await page.waitForTimeout(300);
  await check('after a reload');
  await context.close();
});

test('a second tab says the game is open elsewhere, writes nothing, and takes over when the first closes', async () => {
  const context = await phone();
  const first = await open(context);
  const at = await questionReady(first);
  await first.touchscreen.tap(at.x, at.y);
  await first.waitForFunction(() => localStorage.getItem('tiny-town/Lawnmower') !== null, null, { timeout: 5000 });
  const second = await context.newPage();
  await second.goto(base);
  await second.waitForFunction(() => document.documentElement.dataset.elsewhere === '1', null, { timeout: 5000 });
  assert.match(await second.textContent('#message'), /already open in another tab/);
  assert.equal(await second.evaluate(() => typeof Module._town_time), 'undefined', 'the game did not start');
  const records = await first.evaluate(() => JSON.stringify(Object.entries(localStorage).filter(([k]) => k.startsWith('tiny-town/')).sort()));
  await first.close();
  await waitFirstFrame(second);
  const taken = await state(second);
  assert.equal(taken.summary.unitLevels.Lawnmower, 1, 'the second tab starts from the first one\'s save');
  assert.ok(records.includes('Lawnmower'));
  await context.close();
});

const COLLECT = 'Canvas/AwayPanel/Panel/Card/Collect';

/// A profile whose page clock runs `window.__clockOffset` ms ahead of the real one (Date.now is
/// the game's wall clock), planted once with `records` (plain texts under their keys; an object
/// is a last-seen record `seenAgo` seconds old).
function awayProfile(context, records) {
  return context.addInitScript((planted) => {
    const now = Date.now;
    window.__clockOffset = 0;
    Date.now = () => now() + window.__clockOffset;
    if (localStorage.getItem('test/planted') !== null) return;
    localStorage.setItem('test/planted', '1');
    for (const [k, v] of Object.entries(planted)) {
      // A record given as an object is the last-seen record, `seenAgo` seconds before now.
      const text = typeof v === 'string' ? v : JSON.stringify({ seen: Date.now() / 1000 - v.seenAgo, owed: v.owed, owedFor: v.owedFor, owedStars: v.owedStars });
      localStorage.setItem('tiny-town/' + k, text);
    }
  }, records);
}

/// Waits until the away panel's button has popped in; its centre.
async function collectReady(page) {
  await page.waitForFunction((c) => {
    const e = townTest.layout().elements[c];
    return e && e.interactable && e.rect[2] > 40;
  }, COLLECT, { timeout: 15000 });
  await page.waitForTimeout(400);  // the card's pop-in tween
  return centre(page, COLLECT);
}

test('a page hidden for two hours and shown again pays the time away through the panel, collected in one commit', async () => {
  const context = await phone();
  const lots = [2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
  await awayProfile(context, {
    GameData: JSON.stringify({ money: 1000, stars: 0, centralObjectLevel: 0, segmentsLevels: lots }),
    Lawnmower: JSON.stringify({ position: 0, level: 5 }),
  });
  const page = await open(context);
  // A save from before the last-seen record: nothing is paid, the record is written.
  await page.waitForFunction(() => townTest.state().records.LastSeen !== undefined, null, { timeout: 5000 });
  let s = await state(page);
  assert.equal(s.summary.awayOwed, 0);
  assert.equal(JSON.parse(s.records.LastSeen).owed, 0);
  const shownAt = JSON.parse(s.records.LastSeen).seen;
  assert.ok(Math.abs(shownAt - Date.now() / 1000) < 60, `last seen ${shownAt}, now ${Date.now() / 1000}`);

  await setHidden(page, true);
  const hiddenAt = JSON.parse(await page.evaluate(() => townTest.state().records.LastSeen)).seen;
  await page.evaluate(() => { window.__clockOffset += 2 * 3600 * 1000; });
  await setHidden(page, false);
  const at = await collectReady(page);
  s = await state(page);
  assert.ok(s.summary.awayOwed > 0, 'the town earned while away');
  assert.ok(s.summary.awayOwedSeconds >= 7200 && s.summary.awayOwedSeconds < 7230, `owed for ${s.summary.awayOwedSeconds} s`);
  const seen = JSON.parse(s.records.LastSeen);
  assert.ok(seen.seen >= hiddenAt + 7200, 'the record starts again from the time shown');
  assert.equal(seen.owed, s.summary.awayOwed, 'what waits is in the record until collected');

  const before = s.summary.money;
  await page.touchscreen.tap(at.x, at.y);
  await page.waitForFunction(() => townTest.state().summary.awayOwed === 0, null, { timeout: 5000 });
  s = await state(page);
  assert.ok(s.summary.money >= before + seen.owed, `money ${s.summary.money} after ${before} and ${seen.owed} owed`);
  assert.equal(JSON.parse(s.records.LastSeen).owed, 0);
  assert.ok(JSON.parse(s.records.GameData).money >= before + seen.owed, 'the money paid is in the same commit');
  assert.equal(await page.evaluate(() => localStorage.getItem('tiny-town/#journal')), null);
  await context.close();
});

test('a collect the browser stops half-way is paid at the next start; one refused at its journal is still owed', async () => {
  for (const refused of ['LastSeen', '#journal']) {
    const context = await phone();
    await awayProfile(context, {
      GameData: JSON.stringify({ money: 5000 }),
      LastSeen: { seenAgo: 30, owed: 2500, owedFor: 8100, owedStars: 3 },
    });
    const page = await open(context);
    const at = await collectReady(page);
    assert.equal((await state(page)).summary.awayOwed, 2500);
    await page.evaluate((key) => {
      const set = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) {
        if (k.startsWith('tiny-town/') && k.endsWith(key)) throw new DOMException('full', 'QuotaExceededError');
        return set.call(this, k, v);
      };
    }, refused);
    await page.touchscreen.tap(at.x, at.y);
    await page.waitForFunction(() => getComputedStyle(document.getElementById('store-note')).display !== 'none', null, { timeout: 5000 });
    await page.reload();
    await waitFirstFrame(page);
    const after = await state(page);
    if (refused === 'LastSeen') {
      // The journal was written: the next start finishes the commit, money and record together.
      assert.equal(after.summary.money, 7500, 'paid once');
      assert.equal(after.summary.stars, 3);
      assert.equal(after.summary.awayOwed, 0);
    } else {
      // Nothing of the commit was written: the money still waits, and the panel with it.
      assert.equal(after.summary.money, 5000, 'not yet paid');
      assert.equal(after.summary.awayOwed, 2500);
      await collectReady(page);
    }
    assert.equal(await page.evaluate(() => localStorage.getItem('tiny-town/#journal')), null);
    await context.close();
  }
});

/// Opens the settings panel with its gear button and taps one of its buttons ("Export",
/// "Import", "Undo") once it has grown in.
async function tapPanelButton(page, name) {
  const gear = await centre(page, 'Canvas/Settings/Gear');
  await page.touchscreen.tap(gear.x, gear.y);
  const key = await page.waitForFunction((n) => {
    const elements = townTest.layout().elements;
    const k = Object.keys(elements).find((e) => e.endsWith('/' + n) && elements[e].button);
    return k && elements[k].interactable && elements[k].rect[2] > 40 ? k : null;
  }, name, { timeout: 10000 });
  await page.waitForTimeout(400);  // the card's pop-in tween
  const at = await centre(page, await key.jsonValue());
  await page.touchscreen.tap(at.x, at.y);
}

test('a save exported through the settings panel restores the game in a fresh profile; a damaged code is refused', async () => {
  const home = await phone();
  await plantGame(home, PLANTED_MONEY);
  const page = await open(home);
  const at = await questionReady(page);
  // The game before the lawnmower, for an import that takes it away again.
  await page.evaluate(() => townTest.exportSave());
  await page.waitForSelector('#exchange textarea', { state: 'visible' });
  const codeBefore = await page.inputValue('#exchange textarea');
  await page.click('#exchange [data-act=close]');
  await page.touchscreen.tap(at.x, at.y);
  await page.waitForFunction(() => localStorage.getItem('tiny-town/Lawnmower') !== null, null, { timeout: 5000 });
  await tapPanelButton(page, 'Export');
  await page.waitForSelector('#exchange textarea', { state: 'visible' });
  const code = await page.inputValue('#exchange textarea');
  assert.match(code, /^TINYTOWN1-/);
  const exported = await state(page);
  await home.close();

  const fresh = await phone();
  const other = await open(fresh);
  const freshGame = await record(other, 'GameData');
  const freshMoney = (await state(other)).summary.money;
  await tapPanelButton(other, 'Import');
  await other.waitForSelector('#exchange textarea', { state: 'visible' });
  const damaged = code.slice(0, 20) + (code[20] === 'A' ? 'B' : 'A') + code.slice(21);
  await other.fill('#exchange textarea', damaged);
  await other.click('#exchange [data-act=main]');
  await other.waitForFunction(() => document.querySelector('#exchange .error').textContent !== '', null, { timeout: 3000 });
  assert.match(await other.textContent('#exchange .error'), /This save code is damaged/);
  assert.equal(await record(other, 'GameData'), freshGame, 'a refused code changes nothing');
  assert.equal(await record(other, 'Lawnmower'), null);

  await other.fill('#exchange textarea', code);
  await Promise.all([other.waitForNavigation(), other.click('#exchange [data-act=main]')]);
  await waitFirstFrame(other);
  const imported = await state(other);
  assert.equal(imported.summary.unitLevels.Lawnmower, 1);
  const exportedMoney = JSON.parse(exported.records.GameData).money;
  assert.ok(exportedMoney > BASE_MONEY, `the exported game has the planted money (${exportedMoney})`);
  assert.ok(imported.summary.money >= exportedMoney, `the imported money, not a fresh start's (${imported.summary.money})`);
  // The store seals each item: "#<commit>-<crc> <value>".
  assert.match(await record(other, 'SaveBeforeImport'), /^#\d+-[0-9a-f]{8} TINYTOWN1-/, 'the fresh save is kept aside');

  // An import of the game before the lawnmower takes it away, for good: after the reload too.
  await other.evaluate(() => townTest.importSave());
  await other.waitForSelector('#exchange textarea', { state: 'visible' });
  await other.fill('#exchange textarea', codeBefore);
  await Promise.all([other.waitForNavigation(), other.click('#exchange [data-act=main]')]);
  await waitFirstFrame(other);
  const back = await state(other);
  assert.equal(back.summary.unitLevels.Lawnmower, 0, 'the lawnmower stays sold after the reload');
  assert.equal(back.records.Lawnmower, undefined);
  assert.equal(back.summary.money, PLANTED_MONEY);

  // Undone from the panel, newest first: the town from before the last import (the lawnmower
  // back), then the fresh town from before the first, and then nothing is left to undo.
  await Promise.all([other.waitForNavigation(), tapPanelButton(other, 'Undo')]);
  await waitFirstFrame(other);
  const undone = await state(other);
  assert.equal(undone.summary.unitLevels.Lawnmower, 1, 'the town before the last import is back');
  assert.ok(undone.summary.money >= exportedMoney, `with the imported money (${undone.summary.money})`);
  await Promise.all([other.waitForNavigation(), tapPanelButton(other, 'Undo')]);
  await waitFirstFrame(other);
  const original = await state(other);
  assert.equal(original.summary.unitLevels.Lawnmower, 0, 'then the town before the first import');
  assert.equal(original.records.Lawnmower, undefined);
  assert.equal(original.summary.money, freshMoney);
  assert.equal(await record(other, 'SaveBeforeImport'), null, 'nothing is left to undo');
  await fresh.close();
});

test('without WebGL 2 the page says so plainly', async () => {
  const context = await phone();
  await context.addInitScript(() => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
    };
  });
  const page = await context.newPage();
  await page.goto(base);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('message')).display !== 'none', null, { timeout: 20000 });
  assert.match(await page.textContent('#message'), /needs WebGL 2/);
  await context.close();
});

test('the page is installable: a manifest with the icons the sprite code painted', async () => {
  const context = await phone();
  const page = await context.newPage();
  await page.goto(base);
  const manifest = await page.evaluate(async () => {
    const r = await fetch(document.querySelector('link[rel=manifest]').href);
    return { type: r.headers.get('content-type'), body: await r.json() };
  });
  assert.equal(manifest.type, 'application/manifest+json');
  assert.equal(manifest.body.display, 'fullscreen');
  assert.equal(manifest.body.orientation, 'portrait');
  for (const icon of manifest.body.icons) {
    const png = decodePng(fs.readFileSync(path.join(SITE, icon.src)));
    assert.equal(`${png.width}x${png.height}`, icon.sizes);
  }
  const wasm = await page.evaluate(async () => (await fetch('town.wasm')).headers.get('content-type'));
  assert.equal(wasm, 'application/wasm');
  await context.close();
});

test('once loaded, the game starts offline from the worker\'s cache', async () => {
  const context = await phone();
  const page = await open(context);
  const cached = await page.evaluate(() => navigator.serviceWorker.ready
    .then(() => caches.keys()).then((keys) => caches.open(keys[0])).then((c) => c.keys()).then((r) => r.length));
  assert.ok(cached >= 8, `the worker keeps the files (${cached})`);
  await context.setOffline(true);
  await page.reload();
  await waitFirstFrame(page);
  assert.equal((await state(page)).summary.money, BASE_MONEY);
  await context.close();
});

test('a lost graphics context is said on the page and the game comes back from its save', async () => {
  const context = await phone();
  const page = await open(context);
  const at = await questionReady(page);
  await page.touchscreen.tap(at.x, at.y);
  await page.waitForFunction(() => localStorage.getItem('tiny-town/Lawnmower') !== null, null, { timeout: 5000 });
  await page.evaluate(() => {
    window.__lose = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
    window.__lose.loseContext();
  });
  await page.waitForFunction(() => getComputedStyle(document.getElementById('message')).display !== 'none', null, { timeout: 5000 });
  assert.match(await page.textContent('#message'), /graphics were lost/);
  await Promise.all([page.waitForNavigation(), page.evaluate(() => window.__lose.restoreContext())]);
  await waitFirstFrame(page);
  assert.equal((await state(page)).summary.unitLevels.Lawnmower, 1);
  await context.close();
});

function runTown(args) {
  return execFileSync(TOWN, args, { encoding: 'utf8', maxBuffer: 64 << 20 });
}

test('the same pointer script at a fixed frame time saves the same records as town --headless', async () => {
  assert.ok(TOWN && fs.existsSync(TOWN), 'TOWN_BINARY is the native town');
  const layout = JSON.parse(runTown(['--headless', '--size', '390x844', '--seconds', '2', '--print-layout',
    '--save-dir', path.join(work, 'layout')]).trim().split('\n').pop());
  const [x, y, w, h] = layout.elements[QUESTION].rect;
  const qx = x + w / 2, qy = y + h / 2;
  const script = [`2.0 down ${qx} ${qy}`, `2.1 up ${qx} ${qy}`, '3.0 down 195 400', '4.0 move 200 420',
    '5.5 up 200 420', '6.0 down 195 400', '6.1 up 195 400'].join('\n') + '\n';
  fs.writeFileSync(path.join(work, 'script.txt'), script);
  // The same wall clock on both, moving with the frames: the last-seen record matches too.
  const headless = JSON.parse(runTown(['--headless', '--size', '390x844', '--dt', '0.04', '--seconds', '8',
    '--now', '1798761600', '--input', path.join(work, 'script.txt'), '--dump-state', '--save-dir', path.join(work, 'same')]));
  scripts['/test/script.txt'] = script;

  const context = await phone();
  const page = await context.newPage();
  await page.goto(base + '?args=' + encodeURIComponent('--dt 0.04 --now 1798761600 --input /input.txt --stop-at 8') + '&input=/test/script.txt');
  await page.waitForFunction(() => document.documentElement.dataset.stopped === '1', null, { timeout: 180000 });
  const web = await state(page);
  assert.equal(headless.summary.unitLevels.Lawnmower, 1, 'the script buys the lawnmower');
  assert.deepEqual(web.records, headless.records);
  await context.close();
});

test('a frame matches the desktop window\'s at the same game time', async (t) => {
  assert.ok(TOWN && fs.existsSync(TOWN), 'TOWN_BINARY is the native town');
  const desktopShot = path.join(work, 'desktop.png');
  execFileSync('xvfb-run', ['-a', '-s', '-screen 0 540x960x24', TOWN, '--size', '390x844', '--screenshot', desktopShot,
    '--at', '2', '--save-dir', path.join(work, 'desktop')], { stdio: 'pipe', env: { ...process.env, SDL_AUDIODRIVER: 'dummy' } });
  const context = await phone();
  const page = await context.newPage();
  await page.goto(base + '?args=' + encodeURIComponent('--dt 0.016666668 --no-antialias --screenshot /shot.png --at 2 --stop-at 2'));
  await page.waitForFunction(() => document.documentElement.dataset.stopped === '1', null, { timeout: 180000 });
  const webPng = Buffer.from(await page.evaluate(() => townTest.readFile('/shot.png')));
  fs.writeFileSync(path.join(process.env.TOWN_WEB_SHOTS || work, 'web-frame.png'), webPng);
  const a = decodePng(fs.readFileSync(desktopShot));
  const b = decodePng(webPng);
  assert.equal(b.width, a.width);
  assert.equal(b.height, a.height);
  let squared = 0, off = 0;
  for (let i = 0; i < a.pixels.length; i += 4) {
    let worst = 0;
    for (let k = 0; k < 3; ++k) {
      const d = a.pixels[i + k] - b.pixels[i + k];
      squared += d * d;
      worst = Math.max(worst, Math.abs(d));
    }
    if (worst > 24) ++off;
  }
  const mse = squared / (a.width * a.height * 3);
  const psnr = mse === 0 ? Infinity : 10 * Math.log10(255 * 255 / mse);
  const offShare = off / (a.width * a.height);
  t.diagnostic(`PSNR ${psnr.toFixed(1)} dB, ${(offShare * 100).toFixed(2)} % of pixels off by more than 24`);
  assert.ok(psnr >= 35, `PSNR ${psnr.toFixed(1)} dB`);
  assert.ok(offShare < 0.01, `${(offShare * 100).toFixed(2)} % of pixels differ`);
  await context.close();
});

// --- haptics -------------------------------------------------------------------------------

/// Records every call of `navigator.vibrate` (then makes it, so a call the browser blocks is
/// still logged), or takes the call away as a browser without a motor does.
function watchVibrate(context, present = true) {
  return context.addInitScript((present) => {
    window.__vibrations = [];
    const real = Navigator.prototype.vibrate;
    if (!present) {
      delete Navigator.prototype.vibrate;
      return;
    }
    Navigator.prototype.vibrate = function (ms) {
      window.__vibrations.push(ms);
      return real ? real.call(this, ms) : true;
    };
  }, present);
}
const vibrations = (page) => page.evaluate(() => window.__vibrations.length);

/// A touch the page did not get from a finger (an untrusted event): the game hears it, the
/// browser counts no gesture.
function syntheticTap(page, at) {
  return page.evaluate(({ x, y }) => {
    const canvas = document.getElementById('canvas');
    const point = new Touch({ identifier: 7, target: canvas, clientX: x, clientY: y, pageX: x, pageY: y, screenX: x, screenY: y });
    canvas.dispatchEvent(new TouchEvent('touchstart', { touches: [point], changedTouches: [point], bubbles: true, cancelable: true }));
    return new Promise((r) => setTimeout(r, 100)).then(() => {
      canvas.dispatchEvent(new TouchEvent('touchend', { touches: [], changedTouches: [point], bubbles: true, cancelable: true }));
    });
  }, at);
}

/// A late game: every lot built up, the first three units far along, money to spend.
function plantLateGame(context) {
  return context.addInitScript(() => {
    if (localStorage.getItem('test/planted') !== null) return;
    localStorage.setItem('test/planted', '1');
    localStorage.setItem('tiny-town/GameData', JSON.stringify({ money: 1e7, segmentsLevels: new Array(16).fill(2) }));
    localStorage.setItem('tiny-town/Lawnmower', JSON.stringify({ position: 0, level: 40 }));
    localStorage.setItem('tiny-town/Postman', JSON.stringify({ position: 0, level: 30 }));
    localStorage.setItem('tiny-town/Biker', JSON.stringify({ position: 0, level: 20 }));
  });
}

test('haptics follow the player\'s taps: none before the first gesture, none while hidden, none from income', async () => {
  const context = await phone();
  await watchVibrate(context);
  await plantLateGame(context);
  const page = await context.newPage();
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  // Frames of a tenth of a second: a minute of the game in a few seconds of the test's.
  await page.goto(base + '?args=' + encodeURIComponent('--dt 0.1'));
  await waitFirstFrame(page);
  const upgrade = 'Canvas/Bottom/Row/LawnmowerButton/Upgrade';
  await page.waitForFunction((u) => { const e = townTest.layout().elements[u]; return e && e.interactable && e.rect[2] > 40; },
    upgrade, { timeout: 15000 });
  const level = async () => (await state(page)).summary.unitLevels.Lawnmower;
  const start = await level();

  // Before any gesture: an upgrade the game hears from an untrusted touch calls no vibrate.
  await syntheticTap(page, await centre(page, upgrade));
  await page.waitForFunction((l) => townTest.state().summary.unitLevels.Lawnmower > l, start, { timeout: 5000 });
  assert.equal(await vibrations(page), 0, 'no vibrate before the first gesture');

  // A page that reads as hidden (the game not yet told): a finger's upgrade calls none.
  await page.evaluate(() => Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true }));
  let at = await centre(page, upgrade);
  await page.touchscreen.tap(at.x, at.y);
  await page.waitForFunction((l) => townTest.state().summary.unitLevels.Lawnmower > l + 1, start, { timeout: 5000 });
  assert.equal(await vibrations(page), 0, 'no vibrate while hidden');

  // Shown: the next tap on it is felt, once.
  await page.evaluate(() => Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true }));
  at = await centre(page, upgrade);
  await page.touchscreen.tap(at.x, at.y);
  await page.waitForFunction((l) => townTest.state().summary.unitLevels.Lawnmower > l + 2, start, { timeout: 5000 });
  assert.equal(await vibrations(page), 1, 'the player\'s tap is felt');

  // A minute of the late game's income, untouched: the money climbs and nothing buzzes.
  const from = await page.evaluate(() => ({ time: townTest.time(), money: townTest.state().summary.money }));
  await page.waitForFunction((t) => townTest.time() >= t + 60, from.time, { timeout: 120000 });
  const to = (await state(page)).summary.money;
  assert.ok(to > from.money, `income arrived (${from.money} -> ${to})`);
  assert.equal(await vibrations(page), 1, 'income calls no vibrate');
  assert.deepEqual(consoleLines.filter((l) => /vibrate/i.test(l)), [], 'no blocked call is logged');
  await context.close();
});

test('without navigator.vibrate the settings panel offers no Haptics switch', async () => {
  for (const present of [true, false]) {
    const context = await phone();
    await watchVibrate(context, present);
    const page = await open(context);
    const gear = await centre(page, 'Canvas/Settings/Gear');
    await page.touchscreen.tap(gear.x, gear.y);
    const card = 'Canvas/Settings/Panel/Card/';
    await page.waitForFunction((m) => townTest.layout().elements[m] !== undefined, card + 'MusicRow/Switch', { timeout: 5000 });
    const elements = await page.evaluate(() => townTest.layout().elements);
    assert.equal(card + 'HapticsRow/Switch' in elements, present, `vibrate ${present ? 'there' : 'missing'}`);
    assert.ok(card + 'SoundRow/Switch' in elements);
    // No empty row where it was: the battery saver's row comes right under the music's.
    const gap = (upper, lower) => elements[card + upper].rect[1] - (elements[card + lower].rect[1] + elements[card + lower].rect[3]);
    assert.ok(Math.abs(gap('MusicRow', 'BatterySaverRow') - (present ? gap('MusicRow', 'HapticsRow') * 2 + elements[card + 'HapticsRow'].rect[3] : gap('SoundRow', 'MusicRow'))) < 2,
      `vibrate ${present ? 'there' : 'missing'}: the rows keep their spacing`);
    if (!present) {
      await page.waitForTimeout(400);  // the card's pop-in
      await page.screenshot({ path: path.join(process.env.TOWN_WEB_SHOTS || work, 'phone-390x844-settings-no-vibrate.png') });
    }
    await context.close();
  }
});

// --- touch targets and edges -----------------------------------------------------------------

test('every control is at least 44 CSS px each way on a 360 px phone, the panel\'s too', async () => {
  const context = await browser.newContext({ viewport: { width: 360, height: 800 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  // Half the lots built, so that both a lot's purchase and its upgrade are offered.
  await context.addInitScript(() => {
    if (localStorage.getItem('test/planted') !== null) return;
    localStorage.setItem('test/planted', '1');
    localStorage.setItem('tiny-town/GameData', JSON.stringify({ money: 1e7, stars: 50, segmentsLevels: [1, 1, 1, 1, 1, 1, 1, 1] }));
    localStorage.setItem('tiny-town/Lawnmower', JSON.stringify({ position: 0, level: 10 }));
  });
  // The save at risk (so the one warning shows, with its cross) and an install offered (so the
  // panel has its Install button too).
  await watchPersist(context, false);
  await offerInstall(context);
  const page = await open(context);
  await page.waitForFunction((w) => { const e = townTest.layout().elements[w]; return e && e.rect[2] > 100; },
    WARNING, { timeout: 10000 });
  await page.waitForTimeout(400);  // grown in
  await page.waitForFunction(() => townTest.time() > 3, null, { timeout: 15000 });
  const ratio = await page.evaluate(() => document.getElementById('canvas').width / document.getElementById('canvas').clientWidth);
  const controls = async () => Object.entries(await page.evaluate(() => townTest.layout().elements))
    .filter(([, e]) => e.button && e.rect[2] > 0 && e.rect[3] > 0)  // shown (a button grown away has no size)
    .map(([name, e]) => ({ name, w: e.rect[2] / ratio, h: e.rect[3] / ratio }));
  const hud = await controls();
  const hudRects = await page.evaluate(() => townTest.layout().elements);
  await page.screenshot({ path: path.join(process.env.TOWN_WEB_SHOTS || work, 'phone-360x800.png') });
  const gear = await centre(page, 'Canvas/Settings/Gear');
  await page.touchscreen.tap(gear.x, gear.y);
  await page.waitForFunction(() => 'Canvas/Settings/Panel/Card/Close' in townTest.layout().elements, null, { timeout: 5000 });
  await page.waitForTimeout(400);  // the card's pop-in
  const panel = (await controls()).filter((c) => c.name.startsWith('Canvas/Settings/Panel/'));
  await page.screenshot({ path: path.join(process.env.TOWN_WEB_SHOTS || work, 'phone-360x800-settings.png') });
  await context.close();
  const table = [...hud, ...panel];
  console.log(table.map((c) => `${c.name}: ${c.w.toFixed(1)} x ${c.h.toFixed(1)}`).join('\n'));
  const card = 'Canvas/Settings/Panel/Card/';
  for (const expected of ['Canvas/Settings/Gear', 'Canvas/LotButtons/Lot0', 'Canvas/LotButtons/Lot8',
    'Canvas/MonumentButton', 'Canvas/VanButton', 'Canvas/Bottom/Row/LawnmowerButton/Upgrade', WARNING, WARNING + '/Close',
    card + 'Close', card + 'SoundRow/Switch', card + 'Install', card + 'ExportRow/ExportFile', card + 'ImportRow/ImportFile',
    card + 'ImportRow/Import', card + 'ExportRow/Export']) {
    assert.ok(table.some((c) => c.name === expected), `${expected} is in the table`);
  }
  const small = table.filter((c) => c.w < 44 || c.h < 44);
  assert.deepEqual(small, [], 'controls under 44 x 44 CSS px');
  // The gear keeps clear of the stars' panel.
  const [gx] = hudRects['Canvas/Settings/Gear'].rect;
  const [sx, , sw] = hudRects['Canvas/Top/StarsPanel'].rect;
  assert.ok((gx - (sx + sw)) / ratio >= 6, `the gear ${(gx - (sx + sw)) / ratio} CSS px from the stars' panel`);
});

test('the first star\'s tip stays inside the screen on 360 and 390 px phones', async () => {
  for (const width of [360, 390]) {
    const context = await browser.newContext({ viewport: { width, height: 800 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    // A fresh game (the tip is for the first one), at frames of a tenth of a second: the first
    // star comes 20 s of game time after the last purchase.
    await page.goto(base + '?args=' + encodeURIComponent('--dt 0.1'));
    await waitFirstFrame(page);
    const at = await questionReady(page);
    await page.touchscreen.tap(at.x, at.y);
    const dialog = 'Canvas/Tips/Dialog';
    await page.waitForFunction((d) => townTest.layout().elements[d] !== undefined, dialog, { timeout: 60000 });
    await page.waitForTimeout(1500);  // grown to its full size
    const { rect, screen } = await page.evaluate((d) => ({ rect: townTest.layout().elements[d].rect,
      screen: [document.getElementById('canvas').width, document.getElementById('canvas').height] }), dialog);
    if (width === 390) await page.screenshot({ path: path.join(process.env.TOWN_WEB_SHOTS || work, 'phone-390-tip.png') });
    await context.close();
    const [x, y, w, h] = rect;
    assert.ok(w > 100, `the tip is up (${rect})`);
    assert.ok(x >= 0 && y >= 0 && x + w <= screen[0] && y + h <= screen[1], `at ${width} px the tip ${rect} keeps inside ${screen}`);
  }
});

test('insets that change after the start move the interface at the next frames', async () => {
  const context = await phone(2);
  const page = await open(context);
  const cdp = await context.newCDPSession(page);
  const topEdge = () => page.evaluate(() => { const r = townTest.layout().elements['Canvas/Top'].rect; return Math.round(r[1] + r[3]); });
  assert.equal(await topEdge(), PHONE.height * 2);
  // No resize and no turn: only the inset changes.
  await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 47, bottom: 34, left: 0, right: 0 } });
  await page.waitForFunction((want) => {
    const r = townTest.layout().elements['Canvas/Top'].rect;
    return Math.round(r[1] + r[3]) === want;
  }, (PHONE.height - 47) * 2, { timeout: 5000 });
  await context.close();
});

test('a pixel ratio that changes after the start resizes the drawable at the next frames, capped at twice the CSS size', async () => {
  const context = await phone(1);
  const page = await open(context);
  const cdp = await context.newCDPSession(page);
  // The same viewport: only the ratio changes (a zoom, a window moved to another screen).
  for (const [ratio, drawn] of [[1.5, 1.5], [3, 2], [1, 1]]) {
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: PHONE.width, height: PHONE.height, deviceScaleFactor: ratio, mobile: true });
    await page.waitForFunction(([w, h]) => {
      const c = document.getElementById('canvas');
      const screen = townTest.layout().screen;
      return c.width === w && c.height === h && screen[0] === w && screen[1] === h;
    }, [PHONE.width * drawn, PHONE.height * drawn], { timeout: 5000 });
  }
  await context.close();
});

test('a shared link with a query string starts offline from the worker\'s cache', async () => {
  const context = await phone();
  const page = await open(context, '?from=share');
  await page.evaluate(() => navigator.serviceWorker.ready);
  // The worker controls the page from its next load on.
  await page.reload();
  await waitFirstFrame(page);
  await context.setOffline(true);
  await page.goto(base + '?from=share&n=2');
  await waitFirstFrame(page);
  assert.equal((await state(page)).summary.money, BASE_MONEY);
  await context.close();
});

const SIDEWAYS = { width: PHONE.height, height: PHONE.width };

/// Each lot's button and the point over its lot where it belongs, and every control shown, in
/// drawable pixels from the bottom-left corner.
async function lotsAndControls(page) {
  const layout = await page.evaluate(() => townTest.layout());
  const lots = Object.entries(layout.lots)
    .filter(([, l]) => layout.elements[l.button] && layout.elements[l.button].rect[2] > 0)
    .map(([name, l]) => ({ name, point: l.point, rect: layout.elements[l.button].rect }));
  const controls = Object.entries(layout.elements)
    .filter(([, e]) => e.button && e.rect[2] > 0 && e.rect[3] > 0)
    .map(([name, e]) => ({ name, rect: e.rect }));
  return { screen: layout.screen, lots, controls };
}

/// A button sits on its lot when the point over the lot is inside it, or below it by at most the
/// button's own height (the layout lifts a button clear of another above it, never further).
function assertOnScreenAndOnLots({ screen, lots, controls }, when) {
  assert.ok(lots.length >= 3, `${when}: the lots' buttons are shown (${lots.length})`);
  for (const { name, point, rect: [x, y, w, h] } of lots) {
    assert.ok(point[0] >= x - 1 && point[0] <= x + w + 1 && point[1] >= y - h - 1 && point[1] <= y + h + 1,
      `${when}: ${name}'s button [${[x, y, w, h].map(Math.round)}] is on its lot at (${point.slice(0, 2).map(Math.round)})`);
  }
  for (const { name, rect: [x, y, w, h] } of controls) {
    assert.ok(x >= -1 && y >= -1 && x + w <= screen[0] + 1 && y + h <= screen[1] + 1,
      `${when}: ${name} [${[x, y, w, h].map(Math.round)}] is inside the ${screen.join(' x ')} screen`);
  }
}

/// Most lots built, the lawnmower raised: lot buttons to buy and to upgrade both shown.
function plantLots(context) {
  return context.addInitScript(() => {
    if (localStorage.getItem('test/planted') !== null) return;
    localStorage.setItem('test/planted', '1');
    localStorage.setItem('tiny-town/GameData', JSON.stringify({ money: 1e7, stars: 500, segmentsLevels: [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1] }));
    localStorage.setItem('tiny-town/Lawnmower', JSON.stringify({ position: 0, level: 10 }));
  });
}

test('a phone turned sideways pauses under the turn card, saved, and turned back keeps every button on its target', async () => {
  const context = await phone();
  await plantLots(context);
  const page = await open(context);
  await page.waitForFunction(() => townTest.time() > 3, null, { timeout: 15000 });
  const upright = await lotsAndControls(page);
  assertOnScreenAndOnLots(upright, 'upright');
  const shots = process.env.TOWN_WEB_SHOTS || work;
  await page.screenshot({ path: path.join(shots, 'phone-390x844.png') });
  for (const round of [1, 2]) {
    await page.setViewportSize(SIDEWAYS);
    await page.waitForFunction(() => townTest.paused(), null, { timeout: 5000 });
    const held = await page.evaluate(() => {
      const card = document.getElementById('turn').getBoundingClientRect();
      const text = document.getElementById('turn-title').getBoundingClientRect();
      return {
        card: [card.left, card.top, card.right, card.bottom], text: [text.left, text.top, text.right, text.bottom],
        shown: getComputedStyle(document.getElementById('turn')).display, time: townTest.time(),
        money: townTest.state().summary.money, saved: (() => { const r = localStorage.getItem('tiny-town/GameData'); return JSON.parse(r.slice(r.indexOf('{'))).money; })(),
      };
    });
    assert.equal(held.shown, 'flex', `round ${round}: the turn card is shown`);
    assert.deepEqual(held.card, [0, 0, SIDEWAYS.width, SIDEWAYS.height], `round ${round}: the card covers the screen`);
    assert.ok(held.text[0] >= 0 && held.text[2] <= SIDEWAYS.width && held.text[1] >= 0 && held.text[3] <= SIDEWAYS.height,
      `round ${round}: the card's words are inside the screen`);
    assert.equal(held.saved, held.money, `round ${round}: the money in play is in the store`);
    if (round === 1) await page.screenshot({ path: path.join(shots, 'phone-844x390.png') });
    await page.waitForTimeout(700);
    assert.equal(await page.evaluate(() => townTest.time()), held.time, `round ${round}: no game time passes sideways`);
    await page.setViewportSize(PHONE);
    await page.waitForFunction((t) => !townTest.paused() && townTest.time() > t + 0.5, held.time, { timeout: 5000 });
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('turn')).display), 'none');
    const back = await lotsAndControls(page);
    assertOnScreenAndOnLots(back, `upright again (round ${round})`);
    assert.deepEqual(back.lots.map((l) => [l.name, l.rect.map(Math.round)]), upright.lots.map((l) => [l.name, l.rect.map(Math.round)]),
      `round ${round}: the lot buttons are where they were`);
  }
  // Loaded sideways: no frame at all until it is turned upright, then laid out upright.
  const sideways = await browser.newContext({ viewport: SIDEWAYS, hasTouch: true, isMobile: true });
  await plantLots(sideways);
  const late = await sideways.newPage();
  await late.goto(base);
  await late.waitForFunction(() => window.Module && Module._town_frames && document.documentElement.dataset.sideways, null, { timeout: FIRST_FRAME_LIMIT_MS });
  await late.waitForTimeout(1500);
  assert.equal(await late.evaluate(() => [townTest.frames(), document.documentElement.dataset.firstFrame ?? null]).then((r) => r.join()), '0,',
    'a page loaded sideways draws nothing');
  await late.setViewportSize(PHONE);
  await waitFirstFrame(late);
  await late.waitForFunction(() => townTest.time() > 3, null, { timeout: 15000 });
  assertOnScreenAndOnLots(await lotsAndControls(late), 'loaded sideways, then turned');
  await sideways.close();
  await context.close();
});

test('a window with a mouse turned wide plays on in an upright column, every button on its target, and back', async () => {
  const context = await browser.newContext({ viewport: PHONE });
  await plantLots(context);
  const page = await open(context);
  await page.waitForFunction(() => townTest.time() > 3, null, { timeout: 15000 });
  const upright = await lotsAndControls(page);
  assertOnScreenAndOnLots(upright, 'upright');
  for (const viewport of [SIDEWAYS, { width: 1280, height: 720 }, PHONE]) {
    await page.setViewportSize(viewport);
    const t = await page.evaluate(() => townTest.time());
    // A few frames at the new size: the canvas lays itself out, then the lots place their buttons.
    await page.waitForFunction((t0) => townTest.time() > t0 + 0.5, t, { timeout: 5000 });
    const canvas = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { left: r.left, width: r.width, height: r.height, paused: townTest.paused(), sideways: document.documentElement.dataset.sideways ?? null };
    });
    const width = Math.min(viewport.width, viewport.height * 0.75);
    assert.deepEqual(canvas, { left: (viewport.width - width) / 2, width, height: viewport.height, paused: false, sideways: null },
      `${viewport.width} x ${viewport.height}`);
    const now = await lotsAndControls(page);
    assertOnScreenAndOnLots(now, `${viewport.width} x ${viewport.height}`);
    if (viewport.width === 1280) await page.screenshot({ path: path.join(process.env.TOWN_WEB_SHOTS || work, 'desktop-1280x720.png') });
  }
  assert.deepEqual((await lotsAndControls(page)).lots.map((l) => [l.name, l.rect.map(Math.round)]),
    upright.lots.map((l) => [l.name, l.rect.map(Math.round)]), 'upright again, the lot buttons are where they were');
  await context.close();
});

// --- the save's safety -------------------------------------------------------------------------
// Standard page APIs only (init scripts, localStorage, sessionStorage, the layout), so that every
// engine can run these; the taps are Playwright's touchscreen, the download and the file chooser
// Playwright's events (through WebDriver: the page's #import-file input takes the file's path as
// keys, and the download lands in the browser's download folder). Only the user agent of the
// iPhone cases is an emulation.

const CARD = 'Canvas/Settings/Panel/Card/';
const WARNING = 'Canvas/SaveWarning/Card';
const AT_RISK = 'kept by this browser: may be cleared';
const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1';

/// Stands in for the browser's storage promise: every `persist()` call is recorded (when, and
/// whether the page was inside a tap's activation) and answered `granted`; `persisted()` then
/// answers the same, across reloads, as a browser does.
function watchPersist(context, granted) {
  return context.addInitScript((granted) => {
    window.__persist = JSON.parse(sessionStorage.getItem('test/persist') || '[]');
    if (!window.StorageManager) return;
    StorageManager.prototype.persisted = () => Promise.resolve(localStorage.getItem('test/kept') === '1');
    StorageManager.prototype.persist = function () {
      window.__persist.push({
        loaded: document.documentElement.dataset.firstFrame !== undefined,
        active: navigator.userActivation ? navigator.userActivation.isActive : null,
      });
      sessionStorage.setItem('test/persist', JSON.stringify(window.__persist));
      if (granted) localStorage.setItem('test/kept', '1');
      return Promise.resolve(granted);
    };
  }, granted);
}
const persistCalls = (page) => page.evaluate(() => window.__persist);

/// The install offer a browser makes to an installable page (Chromium's `beforeinstallprompt`),
/// a moment after the load; its `prompt()` is recorded.
function offerInstall(context) {
  return context.addInitScript(() => {
    window.__prompted = 0;
    window.addEventListener('load', () => setTimeout(() => {
      const offer = new Event('beforeinstallprompt', { cancelable: true });
      offer.prompt = () => { window.__prompted += 1; return Promise.resolve({ outcome: 'accepted' }); };
      window.dispatchEvent(offer);
    }, 100));
  });
}

/// Opens the settings panel with the gear and waits for the card's pop-in; returns the layout.
async function openPanel(page) {
  const gear = await centre(page, 'Canvas/Settings/Gear');
  await page.touchscreen.tap(gear.x, gear.y);
  await page.waitForFunction((c) => townTest.layout().elements[c] !== undefined, CARD + 'Close', { timeout: 5000 });
  await page.waitForTimeout(600);  // the pop-in, and the platform's answers read again
  return page.evaluate(() => townTest.layout().elements);
}
async function closePanel(page) {
  const close = await centre(page, CARD + 'Close');
  await page.touchscreen.tap(close.x, close.y);
  await page.waitForFunction((c) => townTest.layout().elements[c] === undefined, CARD + 'Close', { timeout: 5000 });
}
const safetyLine = (page) => page.evaluate((c) => (townTest.layout().elements[c] || {}).text, CARD + 'SaveSafety');

test('the browser is asked to keep the save inside a tap (a purchase or the panel), never at load, and once', async () => {
  for (const { granted, via } of [{ granted: true, via: 'purchase' }, { granted: false, via: 'panel' }]) {
    const context = await phone();
    await watchPersist(context, granted);
    await plantGame(context, PLANTED_MONEY);
    const page = await open(context);
    const at = await questionReady(page);
    await page.waitForTimeout(500);
    assert.deepEqual(await persistCalls(page), [], `${via}: nothing asked at load`);
    // A purchase the page did not get from a finger asks nothing either.
    await syntheticTap(page, at);
    await page.waitForFunction(() => localStorage.getItem('tiny-town/Lawnmower') !== null, null, { timeout: 5000 });
    assert.deepEqual(await persistCalls(page), [], `${via}: not without a tap`);
    if (via === 'purchase') {
      const lot = await page.waitForFunction(() => {
        const e = townTest.layout().elements['Canvas/LotButtons/Lot0'];
        return e && e.interactable && e.rect[2] > 40;
      }, null, { timeout: 15000 });
      assert.ok(await lot.jsonValue());
      const l = await centre(page, 'Canvas/LotButtons/Lot0');
      await page.touchscreen.tap(l.x, l.y);
      await page.waitForFunction(() => window.__persist.length > 0, null, { timeout: 5000 });
    }
    const elements = await openPanel(page);
    const calls = await persistCalls(page);
    assert.equal(calls.length, 1, `${via}: asked once (${JSON.stringify(calls)})`);
    assert.deepEqual(calls[0], { loaded: true, active: true }, `${via}: inside the tap's activation`);
    assert.equal(elements[CARD + 'SaveWhere'].text, 'Saved in this browser');
    await page.waitForFunction((want) => (townTest.layout().elements['Canvas/Settings/Panel/Card/SaveSafety'] || {}).text === want,
      granted ? 'protected' : AT_RISK, { timeout: 3000 });
    if (!granted) await page.screenshot({ path: path.join(process.env.TOWN_WEB_SHOTS || work, 'phone-390x844-settings.png') });
    await closePanel(page);
    await page.reload();
    await waitFirstFrame(page);
    await openPanel(page);
    assert.equal(await safetyLine(page), granted ? 'protected' : AT_RISK, `${via}: the answer stands after a reload`);
    assert.equal((await persistCalls(page)).length, 1, `${via}: not asked again`);
    assert.equal(await page.evaluate(() => localStorage.getItem('tiny-town-page/persist')), granted ? 'granted' : 'denied');
    await context.close();
  }
});

test('a save exported to a file restores the game in a fresh profile; a damaged file is refused', async () => {
  const home = await phone();
  await plantGame(home, PLANTED_MONEY);
  const page = await open(home);
  const at = await questionReady(page);
  await page.touchscreen.tap(at.x, at.y);
  await page.waitForFunction(() => localStorage.getItem('tiny-town/Lawnmower') !== null, null, { timeout: 5000 });
  const [download] = await Promise.all([page.waitForEvent('download'), tapPanelButton(page, 'ExportFile')]);
  assert.match(download.suggestedFilename(), /^tiny-town-save-\d{4}-\d\d-\d\d\.txt$/);
  const file = path.join(work, download.suggestedFilename());
  await download.saveAs(file);
  const code = fs.readFileSync(file, 'utf8');
  assert.match(code, /^TINYTOWN1-\S+\n$/);
  const exported = await state(page);
  await home.close();

  const fresh = await phone();
  const other = await open(fresh);
  const freshGame = await record(other, 'GameData');
  const damaged = path.join(work, 'damaged.txt');
  fs.writeFileSync(damaged, code.slice(0, 20) + (code[20] === 'A' ? 'B' : 'A') + code.slice(21));
  const chooseFile = async (name) => {
    await Promise.all([other.waitForEvent('filechooser'), tapPanelButton(other, 'ImportFile')]);
    await other.setInputFiles('#import-file', name);
  };
  await chooseFile(damaged);
  await other.waitForFunction(() => document.querySelector('#exchange .error').textContent !== '', null, { timeout: 3000 });
  assert.match(await other.textContent('#exchange .error'), /This save code is damaged/);
  assert.equal(await record(other, 'GameData'), freshGame, 'a refused file changes nothing');
  await other.click('#exchange [data-act=close]');
  await closePanel(other);

  await Promise.all([other.waitForNavigation(), chooseFile(file)]);
  await waitFirstFrame(other);
  const imported = await state(other);
  assert.equal(imported.summary.unitLevels.Lawnmower, 1);
  const exportedMoney = JSON.parse(exported.records.GameData).money;
  assert.ok(imported.summary.money >= exportedMoney, `the exported money (${exportedMoney}), not a fresh start's (${imported.summary.money})`);
  assert.match(await record(other, 'SaveBeforeImport'), /^#\d+-[0-9a-f]{8} TINYTOWN1-/, 'the fresh save is kept aside');
  await fresh.close();
});

test('the install remedies: Android\'s offer as a button, an iPhone\'s steps only outside the installed app', async () => {
  const cases = [
    { name: 'Chromium offering to install', offer: true, button: true, steps: false, where: 'Saved in this browser', line: AT_RISK },
    { name: 'the installed app on Android (standalone)', offer: true, displayMode: 'standalone', button: false, steps: false, where: 'Saved in the installed app', line: AT_RISK },
    { name: 'an iPhone\'s Safari', ios: true, standalone: false, button: false, steps: true, where: 'Saved in this browser', line: AT_RISK },
    { name: 'the iPhone\'s home-screen app', ios: true, standalone: true, button: false, steps: false, where: 'Saved in the installed app', line: 'protected' },
  ];
  for (const c of cases) {
    const context = await browser.newContext({ viewport: PHONE, hasTouch: true, isMobile: true, ...(c.ios ? { userAgent: IPHONE } : {}) });
    await watchPersist(context, false);
    if (c.offer) await offerInstall(context);
    if (c.displayMode) {
      await context.addInitScript((mode) => {
        const real = window.matchMedia.bind(window);
        window.matchMedia = (q) => (q === `(display-mode: ${mode})` ? { matches: true, media: q, addEventListener() {}, removeEventListener() {} } : real(q));
      }, c.displayMode);
    }
    if (c.ios) {
      await context.addInitScript((standalone) => {
        Object.defineProperty(Navigator.prototype, 'standalone', { get: () => standalone, configurable: true });
      }, c.standalone);
    }
    const page = await open(context);
    await page.waitForTimeout(300);
    const elements = await openPanel(page);
    assert.equal(CARD + 'Install' in elements, c.button, `${c.name}: the install button`);
    assert.equal(CARD + 'InstallSteps' in elements, c.steps, `${c.name}: the steps`);
    if (c.steps) assert.match(elements[CARD + 'InstallSteps'].text, /tap Share,\nthen Add to Home Screen/);
    assert.equal(elements[CARD + 'SaveWhere'].text, c.where, c.name);
    assert.equal(elements[CARD + 'SaveSafety'].text, c.line, c.name);
    if (c.steps) await page.screenshot({ path: path.join(process.env.TOWN_WEB_SHOTS || work, 'phone-390x844-settings-iphone.png') });
    if (c.button) {
      const at = await centre(page, CARD + 'Install');
      await page.touchscreen.tap(at.x, at.y);
      await page.waitForFunction(() => window.__prompted === 1, null, { timeout: 3000 });
      // The offer is spent: the button goes.
      await page.waitForFunction((b) => townTest.layout().elements[b] === undefined, CARD + 'Install', { timeout: 3000 });
    }
    await context.close();
  }
});

test('a player with real progress whose save may be cleared is told once, gently, and not again', async () => {
  const context = await phone();
  await watchPersist(context, false);
  await context.addInitScript(() => {
    if (localStorage.getItem('test/planted') !== null) return;
    localStorage.setItem('test/planted', '1');
    localStorage.setItem('tiny-town/GameData', JSON.stringify({ money: 1e4, segmentsLevels: [1, 1, 1, 1, 1, 1, 1, 1] }));
  });
  const page = await open(context);
  await page.waitForFunction((w) => { const e = townTest.layout().elements[w]; return e && e.rect[2] > 100; }, WARNING, { timeout: 10000 });
  await page.waitForTimeout(400);
  await page.screenshot({ path: path.join(process.env.TOWN_WEB_SHOTS || work, 'phone-390x844-save-warning.png') });
  // Not over play: a band under the HUD, the town below it open to the finger.
  const [, , w, h] = (await page.evaluate((c) => townTest.layout().elements[c], WARNING)).rect;
  const height = await page.evaluate(() => document.getElementById('canvas').height);
  assert.ok(h < height * 0.12 && w > 0, `a small card (${h} of ${height} px high)`);
  const close = await centre(page, WARNING + '/Close');
  await page.touchscreen.tap(close.x, close.y);
  await page.waitForFunction((w) => townTest.layout().elements[w] === undefined, WARNING, { timeout: 3000 });
  assert.match(await record(page, 'SaveSafetyTold'), /^#\d+-[0-9a-f]{8} 1$/, 'remembered with the save');
  await page.reload();
  await waitFirstFrame(page);
  await page.waitForFunction(() => townTest.time() > 3, null, { timeout: 10000 });
  assert.equal(await page.evaluate((w) => townTest.layout().elements[w], WARNING), undefined, 'not again');
  await context.close();
});
