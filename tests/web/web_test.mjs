// node web_test.mjs CASE WEB_DIR WEB_REFERENCE OUT_DIR
//
// Plays the game in its web page in Debian's headless Chromium (driven by
// puppeteer-core), served from 127.0.0.1, and holds what the page shows and
// stores against what the desktop game shows and writes for the same
// presses (WEB_REFERENCE, on the headless kit). Any error on the page or
// on its console fails the case. Exit status 0 passed, 1 failed.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import url from 'node:url';
import puppeteer from 'puppeteer-core';

const [caseName, webDir, referenceTool, outDir] = process.argv.slice(2);
const failures = [];

function check(ok, what) {
  if (!ok) failures.push(what);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  return ok;
}

// ---- The page, served as any static host would ----------------------------------------

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

function serve(dir, port = 0) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise(resolve => server.listen(port, '127.0.0.1', () => resolve(server)));
}

// Stops the server, its open connections too: nothing is served any more.
async function stopServing(s) {
  s.closeAllConnections();
  await new Promise(resolve => s.close(resolve));
}

// ---- The desktop's reference -----------------------------------------------------------------

function reference(scene) {
  const dir = path.join(outDir, 'reference-' + scene);
  execFileSync(referenceTool, [scene, dir], {stdio: ['ignore', 'inherit', 'inherit']});
  return dir;
}

function readPpm(file) {
  const data = fs.readFileSync(file);
  // "P6\n640 480\n255\n" then RGB.
  let at = 0;
  for (let lines = 0; lines < 3; at++) if (data[at] === 10) lines++;
  return data.subarray(at);
}

function keysOf(dir) {
  return fs.readFileSync(path.join(dir, 'keys.txt'), 'utf8').split('\n').filter(Boolean);
}

// The files of a tar archive: name -> bytes (folders left out).
function untar(bytes) {
  const files = {};
  for (let at = 0; at + 512 <= bytes.length;) {
    const h = bytes.subarray(at, at + 512);
    if (h.every(b => b === 0)) break;
    const name = Buffer.from(h.subarray(0, 100)).toString('latin1').replace(/\0.*$/s, '');
    const size = parseInt(Buffer.from(h.subarray(124, 136)).toString('latin1').replace(/\0.*$/s, '').trim() || '0', 8);
    at += 512;
    if (h[156] === 48 || h[156] === 0) files[name] = Buffer.from(bytes.subarray(at, at + size));
    at += Math.ceil(size / 512) * 512;
  }
  return files;
}

function savedFiles(folder) {
  const files = {};
  const dir = path.join(folder, 'Save_data');
  for (const name of fs.readdirSync(dir)) files['Save_data/' + name] = fs.readFileSync(path.join(dir, name));
  return files;
}

function sameFiles(a, b) {
  const names = Object.keys(a).sort();
  return JSON.stringify(names) === JSON.stringify(Object.keys(b).sort()) && names.every(n => a[n].equals(b[n]));
}

// ---- Driving the page -------------------------------------------------------------------------

let browser, server, base, page;
const pageErrors = [];

async function openPage(search = '', setup = null) {
  page = await browser.newPage();
  await page.setViewport({width: 1000, height: 700});
  page.on('pageerror', e => pageErrors.push('page error: ' + e.message));
  page.on('console', m => {
    if (m.type() === 'error') pageErrors.push('console error: ' + m.text());
  });
  if (setup) await setup(page);
  await page.goto(base + search, {waitUntil: 'load'});
  return page;
}

// Waits until the game waits for a press for the (after + 1)-th time, its
// frame shown.
async function ready(after = 0, timeout = 30000) {
  await page.waitForFunction(n => {
    const k = window.Module && Module.kitWeb;
    return k && k.awaiting && k.pressWaits > n;
  }, {timeout}, after);
}

async function pressWaits() {
  return page.evaluate(() => (window.Module && Module.kitWeb ? Module.kitWeb.pressWaits : 0));
}

// One key press, once the game waits for it; then until it waits again.
async function press(key) {
  const n = await pressWaits();
  await page.keyboard.press(key);
  await ready(n);
}

async function pressAll(keys) {
  for (const k of keys) await press(k);
}

async function canvasRgb() {
  const data = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const rgba = c.getContext('2d').getImageData(0, 0, 640, 480).data;
    const rgb = new Uint8Array(640 * 480 * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      rgb[j] = rgba[i];
      rgb[j + 1] = rgba[i + 1];
      rgb[j + 2] = rgba[i + 2];
    }
    let s = '';
    for (let i = 0; i < rgb.length; i += 32768) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 32768));
    return btoa(s);
  });
  return Buffer.from(data, 'base64');
}

// The canvas against a frame of the desktop game, pixel for pixel.
async function sameFrame(ppm, what, ignore = null) {
  const want = readPpm(ppm);
  const got = await canvasRgb();
  let differ = 0, first = -1;
  for (let i = 0; i < want.length; i += 3) {
    if (ignore && ignore((i / 3) % 640, Math.floor(i / 3 / 640))) continue;
    if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2]) {
      if (first < 0) first = i / 3;
      differ++;
    }
  }
  if (differ) {
    const shot = path.join(outDir, what.replace(/\W+/g, '-') + '.png');
    await (await page.$('#screen')).screenshot({path: shot});
    console.log(`  ${differ} pixels differ, the first at (${first % 640}, ${Math.floor(first / 640)}); the page: ${shot}`);
  }
  return check(differ === 0, `${what}: the page's frame equals the desktop's, every pixel${ignore ? ' outside the part left out' : ''}`);
}

async function statusAfter(action) {
  const before = await page.$eval('#status', s => s.textContent);
  await action();
  await page.waitForFunction(b => document.getElementById('status').textContent !== b, {timeout: 10000}, before);
  return page.$eval('#status', s => ({text: s.textContent, bad: s.classList.contains('bad')}));
}

async function loadRecords(file) {
  const input = await page.$('#upload');
  return statusAfter(() => input.uploadFile(file));
}

// Clicks "Download records" and returns the archive's files.
async function downloadRecords() {
  const dir = fs.mkdtempSync(path.join(outDir, 'download-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir});
  await page.click('#download');
  const file = path.join(dir, 'tamafuri-records.tar');
  for (let i = 0; i < 200 && !fs.existsSync(file); i++) await new Promise(r => setTimeout(r, 50));
  check(fs.existsSync(file), 'the records are downloaded as tamafuri-records.tar');
  return untar(fs.readFileSync(file));
}

// Evaluates an expression without the user activation that puppeteer's own
// evaluate lends the page (it would let sound start without a gesture).
async function quietEval(cdp, expression) {
  const r = await cdp.send('Runtime.evaluate', {expression, returnByValue: true, userGesture: false});
  if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
  return r.result.value;
}

async function reload() {
  await page.reload({waitUntil: 'load'});
  await ready(0);
  const status = await page.$eval('#status', s => ({text: s.textContent, bad: s.classList.contains('bad')}));
  check(!status.bad, `the page starts again without a complaint${status.text ? ': ' + status.text : ''}`);
}

// ---- A touch screen ---------------------------------------------------------------------------

const phone = {width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true};
const keyControls = {ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right', Enter: 'ok', Escape: 'back'};

async function centreOf(selector) {
  return page.$eval(selector, e => {
    const r = e.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  });
}

// One tap on the on-page control of a key, once the game waits for it;
// then until it waits again.
async function tap(key) {
  const n = await pressWaits();
  const [x, y] = await centreOf(`.key-${keyControls[key]}`);
  await page.touchscreen.tap(x, y);
  await ready(n);
}

async function tapAll(keys) {
  for (const k of keys) await tap(k);
}

// Where the game, its controls and the bar's buttons are, and whether
// they stay apart and inside the window.
async function touchLayout(what) {
  const g = await page.evaluate(() => {
    const box = e => {
      const b = e.getBoundingClientRect();
      return {l: b.left, t: b.top, r: b.right, b: b.bottom, w: b.width, h: b.height};
    };
    const shown = e => e.getClientRects().length > 0;
    return {
      canvas: box(document.getElementById('screen')), game: box(document.getElementById('game')),
      keys: [...document.querySelectorAll('.key')].filter(shown).map(box),
      buttons: [...document.querySelectorAll('#bar button, #bar .button')].filter(shown).map(box),
      vw: innerWidth, vh: innerHeight,
      scroll: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth,
    };
  });
  const inside = b => b.l >= -0.5 && b.t >= -0.5 && b.r <= g.vw + 0.5 && b.b <= g.vh + 0.5;
  const meet = (a, b) => a.l < b.r - 0.5 && b.l < a.r - 0.5 && a.t < b.b - 0.5 && b.t < a.b - 0.5;
  const targets = [...g.keys, ...g.buttons];
  check(g.keys.length === 6, `${what}: the six controls are shown`);
  check(inside(g.canvas) && targets.every(inside) && !g.scroll, `${what}: the whole game and every control inside the window, nothing to scroll`);
  check(targets.every(b => !meet(b, g.canvas)), `${what}: no control over the game`);
  check(targets.every((a, i) => targets.every((b, j) => i === j || !meet(a, b))), `${what}: the controls apart from each other`);
  check(targets.every(b => b.w >= 48 && b.h >= 48), `${what}: every target at least 48 x 48 CSS px (smallest ${Math.min(...targets.map(b => Math.min(b.w, b.h))).toFixed(0)})`);
  const most = Math.min(g.game.w / 640, g.game.h / 480) * 640;
  check(g.canvas.w >= 0.8 * most - 1 && Math.abs(g.canvas.w * 3 - g.canvas.h * 4) < 2,
        `${what}: the game ${g.canvas.w.toFixed(0)} x ${g.canvas.h.toFixed(0)} CSS px, as large as fits (${most.toFixed(0)} wide at most)`);
  return g;
}

// ---- The browser's store (the page's IndexedDB) ------------------------------------------------

const FOLDERS = ['/game/Save_data', '/game/Configuration_data'];

// Runs fn(store, done) in a transaction of each of the page's databases,
// opened as the page opens them.
const inStore = `async (mode, fn) => {
  for (const name of ${JSON.stringify(FOLDERS)}) {
    const db = await new Promise((resolve, reject) => {
      const r = indexedDB.open(name, 21);
      r.onupgradeneeded = () => r.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', {unique: false});
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    await new Promise((resolve, reject) => {
      const tx = db.transaction('FILE_DATA', mode);
      fn(name, tx.objectStore('FILE_DATA'));
      tx.oncomplete = resolve;
      tx.onabort = () => reject(tx.error);
    });
    db.close();
  }
}`;

// Every entry of the store: path -> "dir", the file's bytes in base64, or
// for anything else its JSON.
async function storeDump(p = page) {
  return p.evaluate(`(async () => {
    const out = {};
    await (${inStore})('readonly', (name, files) => {
      const req = files.openCursor();
      req.onsuccess = () => {
        const c = req.result;
        if (!c) return;
        const v = c.value;
        if (v && (v.mode & 61440) === 16384) out[c.key] = 'dir';
        else if (v && ArrayBuffer.isView(v.contents)) {
          const b = new Uint8Array(v.contents.buffer, v.contents.byteOffset, v.contents.byteLength);
          let s = '';
          for (const x of b) s += String.fromCharCode(x);
          out[c.key] = btoa(s);
        } else out[c.key] = 'other ' + JSON.stringify(v);
        c.continue();
      };
    });
    return out;
  })()`);
}

// Empties the store, as a player who clears the site's data does.
async function clearStore(p = page) {
  await p.evaluate(`(${inStore})('readwrite', (name, files) => files.clear())`);
}

// Puts one entry into the store as another program would: bytes (an
// array of numbers) as a file, or a raw value.
async function storePut(key, bytes, raw = null, p = page) {
  await p.evaluate(`(${inStore})('readwrite', (name, files) => {
    if (!${JSON.stringify(key)}.startsWith(name + '/')) return;
    const raw = ${JSON.stringify(raw)};
    files.put(raw ? Object.assign({timestamp: new Date()}, raw)
                  : {timestamp: new Date(), mode: 33206, contents: new Uint8Array(${JSON.stringify(bytes ? [...bytes] : [])})},
              ${JSON.stringify(key)});
  })`);
}

function sameDump(a, b) {
  return JSON.stringify(Object.entries(a).sort()) === JSON.stringify(Object.entries(b).sort());
}

// Saves the page has stored, or refused, and the game went on from.
async function kept(p = page) {
  return p.evaluate(() => (window.Module && Module.kitWeb ? Module.kitWeb.kept : 0));
}

// Presses a key that makes the game save, and waits until the game has
// the save stored and goes on. Returns the press waits before it, for
// ready() to wait for the next one.
async function pressAndKeep(key) {
  const n = await kept();
  const waits = await pressWaits();
  await page.keyboard.press(key);
  await page.waitForFunction(k => Module.kitWeb.kept > k, {timeout: 20000}, n).catch(async e => {
    const shot = path.join(outDir, 'no-save.png');
    await (await page.$('#screen')).screenshot({path: shot});
    console.log(`  no save came after ${key}; the page: ${shot}`);
    throw e;
  });
  return waits;
}

async function status() {
  return page.$eval('#status', s => ({text: s.textContent, bad: s.classList.contains('bad')}));
}

async function statusWith(text, timeout = 20000) {
  await page.waitForFunction(t => document.getElementById('status').textContent.includes(t), {timeout}, text);
  return status();
}

// The page's files under the game folder's Save_data, as the tests name them.
function expectedFiles(entries) {
  const files = {};
  for (const [name, bytes] of Object.entries(entries)) files['Save_data/' + name] = Buffer.from(bytes);
  return files;
}

// The clock of a practice game: the game seeds its random numbers from the
// calendar second, before its first frame; until then the clock stands in
// that second (still moving, a millisecond a look), then it is the real
// one again. Every page and reload of it deals the same practice game.
function practiceClock(seed) {
  return p => p.evaluateOnNewDocument(s => {
    const real = Date.now.bind(Date);
    let ms = 0;
    Date.now = () => (window.Module && Module.kitWeb && Module.kitWeb.frames > 0 ? real() : s * 1000 + (ms++ % 1000));
  }, seed);
}

// Acts on another tab: the helpers above drive `page`.
async function on(p, fn) {
  const before = page;
  page = p;
  await p.bringToFront();
  try {
    return await fn();
  } finally {
    page = before;
  }
}

// The settings a first start in the page gets, with settling without pauses.
async function instantSettling() {
  await storePut('/game/Configuration_data/screen', Buffer.from('x'));
  await storePut('/game/Configuration_data/speed', Buffer.from('xxx'));
}

// A page that has loaded the records the desktop game wrote for level 1.
async function startWithDesktopRecords() {
  const ref = reference('level1');
  const desktop = savedFiles(path.join(ref, 'folder'));
  await openPage();
  await ready(0);
  const loaded = await loadRecords(path.join(ref, 'records.tar'));
  check(!loaded.bad, `the desktop's records are loaded: ${loaded.text}`);
  return {ref, desktop};
}

// The settling speed chosen in the page's settings (0 slow .. 3 instant);
// the game starts again with it.
async function chooseSpeed(value) {
  await page.click('#settings-open');
  await page.select('#settings select[name="speed"]', value);
  await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#settings-save')]);
  await ready(0);
}

// ---- The cases ------------------------------------------------------------------------------------

const cases = {
  // The title, the record screen and a puzzle screen as on the desktop.
  async frames() {
    const ref = reference('frames');
    await openPage();
    await ready(0);
    await sameFrame(path.join(ref, 'title.ppm'), 'title screen');
    await pressAll(['ArrowDown', 'ArrowDown', 'Enter']);
    await sameFrame(path.join(ref, 'record.ppm'), 'record screen');
    await pressAll(['Escape', 'ArrowUp', 'Enter', 'Enter']);
    await sameFrame(path.join(ref, 'puzzle1.ppm'), 'level 1 puzzle screen');
  },

  // Level 1 won by key presses; the clear survives a reload.
  async level1() {
    const ref = reference('level1');
    await openPage();
    await ready(0);
    await pressAll(['ArrowDown', 'Enter', 'Enter']);
    await pressAll(keysOf(ref));
    await sameFrame(path.join(ref, 'won1.ppm'), 'level 1 won ("Mission is complete.")');
    // The confirmation saves the clear; the page is reloaded once the store
    // has it, during the game's two-second pause after it, before the
    // title is back.
    await pressAndKeep('Enter');
    check(!(await page.evaluate(() => Module.kitWeb.awaiting)), 'the reload comes during the pause after the game');
    await reload();
    await pressAll(['ArrowDown', 'ArrowDown', 'Enter']);
    await sameFrame(path.join(ref, 'record1.ppm'), 'record screen after a reload: level 1 cleared');
  },

  // Records made on the desktop are loaded; damaged and hostile files are
  // refused and change nothing.
  async records() {
    const ref = reference('level1');
    await openPage();
    await ready(0);
    const bad = fs.readdirSync(path.join(ref, 'bad')).sort();
    const refuseAll = async () => {
      for (const name of bad) {
        const s = await loadRecords(path.join(ref, 'bad', name));
        check(s.bad && s.text.includes('was not loaded') && s.text.includes('as they were'),
              `${name} is refused with a message: ${s.text}`);
      }
    };
    await refuseAll();
    check(Object.keys(await downloadRecords()).length === 0, 'after them the page still has no records');
    const good = await loadRecords(path.join(ref, 'records.tar'));
    check(!good.bad && good.text.startsWith('Loaded 1 file'), `the desktop's records are loaded: ${good.text}`);
    await refuseAll();
    const desktop = savedFiles(path.join(ref, 'folder'));
    check(sameFiles(await downloadRecords(), desktop), "the records are still the desktop's, byte for byte");
    await reload();
    check(sameFiles(await downloadRecords(), desktop), "after a reload too");
    await pressAll(['ArrowDown', 'ArrowDown', 'Enter']);
    await sameFrame(path.join(ref, 'record1.ppm'), "record screen of the desktop's records");
  },

  // A practice game won in the page writes what the desktop writes.
  async practice() {
    const ref = reference('practice');
    const seed = Number(fs.readFileSync(path.join(ref, 'seed.txt'), 'utf8'));
    // The game seeds its random numbers from the calendar second, before
    // its first frame: until then the clock stands in that second (still
    // moving, a millisecond a look), then it is the real one again. The
    // browser's store tells a changed file by its time, to the millisecond.
    await openPage('', p => p.evaluateOnNewDocument(s => {
      const real = Date.now.bind(Date);
      let ms = 0;
      Date.now = () => (window.Module && Module.kitWeb && Module.kitWeb.frames > 0 ? real() : s * 1000 + (ms++ % 1000));
    }, seed));
    await ready(0);
    // Instant settling, through the settings on the page.
    await page.click('#settings-open');
    await page.select('#settings select[name="speed"]', '3');
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#settings-save')]);
    await ready(0);
    check(await page.evaluate(() => {
      const d = Module.FS.readFile('/game/Configuration_data/speed');
      return d.length === 3;
    }), 'the settings dialog wrote the speed file with three characters');
    await pressAll(['Enter', 'Enter']);
    await pressAll(keysOf(ref));
    await press('Enter');
    const records = await downloadRecords();
    const desktop = savedFiles(path.join(ref, 'folder'));
    check(Object.keys(desktop).length === 2, 'the desktop game wrote the two logs of the game');
    check(sameFiles(records, desktop), 'the downloaded records hold the bytes the desktop wrote');
  },

  // Every save is in the store before the game goes on: a practice win, a
  // pack level's progress and a changed setting are there after a reload,
  // 20 times over from an empty store.
  async keep() {
    const practice = reference('practice');
    const pack = reference('pack');
    const seed = Number(fs.readFileSync(path.join(practice, 'seed.txt'), 'utf8'));
    const desktopLogs = savedFiles(path.join(practice, 'folder'));
    const packText = fs.readFileSync(path.join(pack, 'pack.txt'));
    const packMarker = 'Save_data/packs/' + fs.readFileSync(path.join(pack, 'pack-id.txt'), 'utf8').trim() + '/Level1_Save';
    const desktopPackMarker = fs.readFileSync(path.join(pack, 'folder', packMarker));
    await openPage('', practiceClock(seed));
    await ready(0);
    const runs = 20;
    const started = Date.now();
    for (let run = 1; run <= runs; run++) {
      const t0 = Date.now();
      await clearStore();
      await reload();
      // A changed setting: instant settling, through the settings on the page.
      await chooseSpeed('3');
      check(await page.evaluate(() => Module.FS.readFile('/game/Configuration_data/speed').length === 3),
            `run ${run}: the changed setting came back after the restart`);
      // A practice win, the page reloaded as soon as the game goes on.
      await pressAll(['Enter', 'Enter']);
      await pressAll(keysOf(practice));
      await pressAndKeep('Enter');
      await reload();
      await pressAll(['ArrowDown', 'ArrowDown', 'Enter']);
      await sameFrame(path.join(practice, 'record.ppm'), `run ${run}: the record screen after a practice win and a reload`);
      check(sameFiles(await downloadRecords(), desktopLogs), `run ${run}: the downloaded logs hold the win, as the desktop wrote it`);
      // A pack's level won, the page reloaded as soon as the game goes on.
      await storePut('/game/Configuration_data/pack', packText);
      await reload();
      await pressAll(['ArrowDown', 'Enter', 'Enter']);
      await pressAll(keysOf(pack));
      await pressAndKeep('Enter');
      await reload();
      const stored = await storeDump();
      check(stored['/game/' + packMarker] === desktopPackMarker.toString('base64') &&
            stored['/game/Configuration_data/pack'] === undefined &&
            Buffer.from(await page.evaluate(p => Array.from(Module.FS.readFile(p)), '/game/' + packMarker)).equals(desktopPackMarker),
            `run ${run}: the pack's level is cleared after a reload, the pack taken as on the desktop (${Date.now() - t0} ms)`);
      check(stored['/game/Save_data/log_easy_hands'] === desktopLogs['Save_data/log_easy_hands'].toString('base64'),
            `run ${run}: the practice record is still stored`);
    }
    console.log(`  ${runs} runs in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  },

  // The store is read only when the game is ready to take it: with the
  // .wasm held back 2 s every stored byte stays. A store that cannot be
  // read is never written.
  async store_read() {
    const {desktop} = await startWithDesktopRecords();
    await chooseSpeed('1');
    const before = await storeDump();
    check(Object.keys(before).length >= 4, `the store holds the records and the settings (${Object.keys(before).length} entries)`);
    let heldBack = 0;
    // From the network, not from the service worker's copy.
    await page.setBypassServiceWorker(true);
    await page.setRequestInterception(true);
    const slow = r => {
      if (r.isInterceptResolutionHandled()) return;
      if (r.url().endsWith('.wasm')) {
        heldBack++;
        setTimeout(() => r.continue().catch(() => {}), 2000);
      } else {
        r.continue().catch(() => {});
      }
    };
    page.on('request', slow);
    const t0 = Date.now();
    await reload();
    check(heldBack >= 1 && Date.now() - t0 >= 2000, `the .wasm was held back 2 s (${heldBack} requests, the start took ${Date.now() - t0} ms)`);
    page.off('request', slow);
    await page.setRequestInterception(false);
    check(sameDump(await storeDump(), before), 'every stored byte is as it was');
    check(sameFiles(await downloadRecords(), desktop), "the records are the desktop's, byte for byte");
    check(await page.evaluate(() => Module.FS.readFile('/game/Configuration_data/speed').length === 1),
          'the settling speed is the one saved');
    // A save after such a start adds its marker and changes nothing else.
    await pressAll(['ArrowDown', 'Enter', 'ArrowDown', 'Enter']);
    await pressAndKeep('Escape');
    const after = await storeDump();
    check(after['/game/Save_data/Level2_Save'] === '' && sameDump(Object.fromEntries(Object.entries(after).filter(([k]) => !k.endsWith('Level2_Save'))), before),
          'a level left then is marked played, and every other stored byte stays');
    // An entry the game folder cannot take: the page says so and writes nothing.
    await storePut('/game/Save_data/Level3_Save', null, {mode: 33206, contents: 'no bytes'});
    const damaged = await storeDump();
    await page.reload({waitUntil: 'load'});
    await ready(0);
    const said = await status();
    check(said.bad && said.text.includes('could not be read') && said.text.includes('stores nothing'),
          `an unreadable store is reported: ${said.text}`);
    await pressAll(['ArrowDown', 'Enter', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']);
    await ready(await pressAndKeep('Escape'));
    check(sameDump(await storeDump(), damaged), 'a save after it leaves the store untouched');
  },

  // Two tabs play at once, in both orders: every record of both is kept,
  // and a clear is never taken back by the other tab's game.
  async two_tabs() {
    const practice = reference('practice');
    const level1 = reference('level1');
    const seed = Number(fs.readFileSync(path.join(practice, 'seed.txt'), 'utf8'));
    const log = savedFiles(path.join(practice, 'folder'));
    const twice = {};
    for (const [name, bytes] of Object.entries(log)) twice[name] = Buffer.concat([bytes, bytes]);
    const want = Object.assign(twice, {
      'Save_data/Level1_Save': fs.readFileSync(path.join(level1, 'folder', 'Save_data', 'Level1_Save')),
      'Save_data/Level2_Save': Buffer.alloc(0),
    });
    const practiceWin = async () => {
      await pressAll(['Enter', 'Enter']);
      await pressAll(keysOf(practice));
      await ready(await pressAndKeep('Enter'));
    };
    const level1Win = async () => {
      await pressAll(['ArrowDown', 'Enter', 'Enter']);
      await pressAll(keysOf(level1));
      await ready(await pressAndKeep('Enter'));
    };
    // The title's cursor stays on the mode played last.
    const leaveLevel = async (toChallenge, down) => {
      await pressAll([...toChallenge, 'Enter', ...Array(down).fill('ArrowDown'), 'Enter']);
      await ready(await pressAndKeep('Escape'));
    };
    for (const order of [['A', 'B'], ['B', 'A']]) {
      await openPage();
      await ready(0);
      await clearStore();
      await instantSettling();
      await page.close();
      const tabs = {A: await openPage('', practiceClock(seed)), B: await openPage('', practiceClock(seed))};
      for (const t of Object.values(tabs)) await on(t, () => ready(0));
      const [x, y] = order.map(n => tabs[n]);
      // Each tab deals its practice game first (the same game in both).
      await on(x, practiceWin);
      await on(y, practiceWin);
      await on(y, level1Win);
      await on(x, () => leaveLevel(['ArrowDown'], 0));  // level 1, cleared in the other tab meanwhile
      await on(y, () => leaveLevel([], 1));
      for (const [name, t] of Object.entries(tabs)) {
        await on(t, async () => {
          await reload();
          check(sameFiles(await downloadRecords(), want),
                `${order.join(' then ')}: tab ${name} after a reload holds both wins, level 1 cleared and level 2 played`);
        });
      }
      for (const t of Object.values(tabs)) await t.close();
    }
  },

  // Leaving the page during a level counts as closing the window: the
  // level is marked played.
  async leave_level() {
    const ways = [
      ['a reload', 1, async () => { await page.reload({waitUntil: 'load'}); }],
      ['closing the tab', 2, async () => { await page.close(); await openPage(); }],
      ['going elsewhere', 3, async () => {
        await page.goto('about:blank', {waitUntil: 'load'});
        await page.goto(base, {waitUntil: 'load'});
      }],
    ];
    for (const [way, level, leave] of ways) {
      await openPage();
      await ready(0);
      await clearStore();
      await reload();
      await pressAll(['ArrowDown', 'Enter', ...Array(level - 1).fill('ArrowDown'), 'Enter']);
      await leave();
      await ready(0);
      const records = await downloadRecords();
      const marker = records[`Save_data/Level${level}_Save`];
      check(marker !== undefined && marker.length === 0 && Object.keys(records).length === 1,
            `${way} during level ${level}: the level is played (${JSON.stringify(Object.keys(records))})`);
      await page.close();
    }
  },

  // A store the browser refuses to fill (a quota smaller than what it
  // holds): the page says so, the game goes on, and what was stored before
  // is still there after a reload.
  async full_store() {
    const {desktop} = await startWithDesktopRecords();
    const before = await storeDump();
    // The browser starts again with a quota of one byte for the page (set
    // through the DevTools protocol before the page first asks for its
    // store: the browser keeps an origin's quota while its store is open).
    await relaunch();
    await openPage('', async p => {
      const cdp = await p.createCDPSession();
      await cdp.send('Storage.overrideQuotaForOrigin', {origin: new URL(base).origin, quotaSize: 1});
    });
    await ready(0);
    check(!(await status()).bad, `the page starts over its quota without a complaint: ${(await status()).text}`);
    // Level 2: marked played as it begins, a save that the browser refuses.
    await pressAll(['ArrowDown', 'Enter', 'ArrowDown']);
    const waits = await pressWaits();
    await page.keyboard.press('Enter');
    const said = await statusWith('could not be stored');
    check(said.bad && said.text.includes('storage for the page is full') && said.text.includes('stored before is kept'),
          `the page says the store is full: ${said.text}`);
    await ready(waits);
    await ready(await pressAndKeep('Escape'));
    check(sameDump(await storeDump(), before), 'the store is as it was');
    await reload();
    check(sameDump(await storeDump(), before), 'after a reload the store is as it was');
    check(sameFiles(await downloadRecords(), desktop), "and holds the desktop's records, byte for byte");
    // With room again the next save is stored.
    await relaunch();
    await openPage();
    await ready(0);
    await pressAll(['ArrowDown', 'Enter', 'ArrowDown', 'Enter']);
    await pressAndKeep('Escape');
    const after = await storeDump();
    check(after['/game/Save_data/Level2_Save'] === '' && after['/game/Save_data/Level1_Save'] === before['/game/Save_data/Level1_Save'],
          'with room again a save is stored beside the records before');
  },

  // Keys never scroll the page; sound starts with the first key press.
  async input_audio() {
    await openPage();
    const cdp = await page.createCDPSession();
    for (let i = 0; i < 300 && !(await quietEval(cdp, 'Boolean(window.Module && Module.kitWeb && Module.kitWeb.awaiting)')); i++) {
      await new Promise(r => setTimeout(r, 50));
    }
    check(await quietEval(cdp, "document.activeElement === document.getElementById('screen')"),
          'the canvas has the keys from the start');
    check(await quietEval(cdp, '!navigator.userActivation.hasBeenActive'), 'no gesture yet');
    await new Promise(r => setTimeout(r, 500));
    const state = await quietEval(cdp, "Module.kitWeb.audio ? Module.kitWeb.audio.state : 'none'");
    check(state !== 'running', `no sound before the first gesture (the audio context: ${state})`);
    // A page that could scroll.
    await quietEval(cdp, `(() => {
      document.documentElement.style.overflow = 'auto';
      document.body.style.overflow = 'visible';
      document.body.style.height = 'auto';
      const tall = document.createElement('div');
      tall.style.height = '5000px';
      document.body.appendChild(tall);
      window.scrollTo(0, 0);
      window.keyDefaults = [];
      window.addEventListener('keydown', e => window.keyDefaults.push(e.code + ':' + e.defaultPrevented));
    })()`);
    await pressAll(['ArrowDown', 'ArrowDown', 'ArrowUp', 'Space', 'PageDown', 'ArrowRight', 'End']);
    const defaults = await page.evaluate(() => window.keyDefaults);
    check(defaults.length === 7 && defaults.every(d => d.endsWith(':true')), `the keys do not act on the page: ${defaults}`);
    check(await page.evaluate(() => window.scrollY === 0), 'the page has not scrolled');
    await page.waitForFunction(() => Module.kitWeb.audio && Module.kitWeb.audio.state === 'running', {timeout: 5000})
      .catch(() => {});
    check(await page.evaluate(() => Module.kitWeb.audio && Module.kitWeb.audio.state === 'running'),
          'the audio context runs after the first key press');
    const music = await page.evaluate(async () => {
      const k = Module.kitWeb;
      const loops = Object.values(k.voices).filter(v => v.loop);
      const samples = new Float32Array(k.output.fftSize);
      let peak = 0;
      for (let i = 0; i < 40 && peak < 0.01; i++) {
        await new Promise(r => setTimeout(r, 50));
        k.output.getFloatTimeDomainData(samples);
        for (const s of samples) peak = Math.max(peak, Math.abs(s));
      }
      return {loops: loops.length, duration: loops.length ? loops[0].buffer.duration : 0, peak};
    });
    check(music.loops === 1 && music.peak > 0.01,
          `the menu music plays: ${music.loops} looping voice (${music.duration.toFixed(2)} s), peak ${music.peak.toFixed(3)}`);
    // The keys go elsewhere while the canvas has no focus; a click brings them back.
    await page.focus('#download');
    const before = await pressWaits();
    await page.keyboard.press('ArrowDown');
    await new Promise(r => setTimeout(r, 300));
    check(await pressWaits() === before, 'without focus the game does not take the keys');
    await page.click('#screen');
    check(await page.evaluate(() => document.activeElement === document.getElementById('screen')),
          'a click on the canvas gives it the keys');
    // Muted, the game finds no sound files, as with the desktop's --mute.
    await page.click('#settings-open');
    await page.click('#settings input[name="mute"]');
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#settings-save')]);
    await ready(0);
    await press('ArrowDown');
    await new Promise(r => setTimeout(r, 500));
    const muted = await page.evaluate(() => ({
      contexts: Boolean(Module.kitWeb.audio) + Boolean(Module.kitWeb.decoder),
      buffers: Module.kitWeb.buffers.length,
      voices: Object.keys(Module.kitWeb.voices).length,
      music: (() => { try { Module.FS.stat('/game/Music/MENU_MUSIC'); return true; } catch (e) { return false; } })(),
      file: Module.FS.readFile('/game/Configuration_data/mute').length,
    }));
    check(muted.contexts === 0 && muted.buffers === 0 && muted.voices === 0 && !muted.music && muted.file === 1,
          `muted: no sound context, no sound loaded or playing, no sound files in the game folder (${JSON.stringify(muted)})`);
  },

  // The canvas's size: whole factors, crisp, centred, the page never
  // scrolled; any factor with the fill setting.
  async layout() {
    await openPage();
    await ready(0);
    const box = () => page.evaluate(() => {
      const c = document.getElementById('screen').getBoundingClientRect();
      const s = document.getElementById('stage').getBoundingClientRect();
      return {w: c.width, h: c.height, dx: Math.abs(c.left + c.width / 2 - (s.left + s.width / 2)),
              dy: Math.abs(c.top + c.height / 2 - (s.top + s.height / 2)), sw: s.width, sh: s.height,
              rendering: getComputedStyle(document.getElementById('screen')).imageRendering,
              scroll: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth};
    });
    const sizes = [
      // Whole factors of device pixels: at 1.5 device pixels a CSS pixel,
      // 1000 x 665 is 1500 x 997 device pixels, where 2 fits.
      [1000, 700, 1, 640, 480], [1400, 1100, 1, 1280, 960], [2000, 1600, 1, 1920, 1440],
      [1000, 700, 2, 640, 480], [1400, 1100, 2, 1280, 960], [1000, 700, 1.5, 853.333, 640],
    ];
    for (const [width, height, scale, w, h] of sizes) {
      await page.setViewport({width, height, deviceScaleFactor: scale});
      await new Promise(r => setTimeout(r, 100));
      const b = await box();
      check(Math.abs(b.w - w) < 0.01 && Math.abs(b.h - h) < 0.01 && b.dx < 1 && b.dy < 1 && !b.scroll &&
            b.rendering === 'pixelated',
            `${width}x${height} at ${scale}x: the canvas ${b.w}x${b.h} (want ${w}x${h}), centred, crisp (${b.rendering})`);
    }
    // Smaller than the screen: shrunk to fit, shape kept.
    await page.setViewport({width: 500, height: 400, deviceScaleFactor: 1});
    await new Promise(r => setTimeout(r, 100));
    let b = await box();
    check(b.w <= b.sw && b.h <= b.sh && Math.abs(b.w * 3 - b.h * 4) <= 4 && !b.scroll,
          `a page smaller than the screen shows all of it: ${b.w}x${b.h} in ${b.sw}x${b.sh}`);
    // Fill: the largest 4:3 picture of any size.
    await page.setViewport({width: 1000, height: 700, deviceScaleFactor: 1});
    await page.click('#settings-open');
    await page.click('#settings input[value="fill"]');
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#settings-save')]);
    await ready(0);
    b = await box();
    check(Math.abs(b.h - b.sh) < 1 && Math.abs(b.w - Math.floor(b.sh * 640 / 480)) < 1 && b.dx < 1,
          `with the fill setting the canvas fills the page's height: ${b.w}x${b.h} in ${b.sw}x${b.sh}`);
    check(await page.evaluate(() => Module.FS.readFile('/game/Configuration_data/scale').length === 1),
          'the fill setting is the scale file with one character');
  },

  // A joypad through the Gamepad API: the stick's 35 % dead zone and the
  // button chosen in the settings, as on the desktop.
  async pad() {
    await openPage('', p => p.evaluateOnNewDocument(() => {
      window.fakePad = {index: 0, connected: true, id: 'test pad', mapping: 'standard', timestamp: 0,
                        axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
      navigator.getGamepads = () => [window.fakePad];
    }));
    await ready(0);
    // Button 2 confirms.
    await page.click('#settings-open');
    await page.$eval('#settings input[name="confirm"]', i => { i.value = '2'; });
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#settings-save')]);
    await ready(0);
    check(await page.evaluate(() => Module.FS.readFile('/game/Configuration_data/select').length === 5),
          'pad button 2 is the select file with five characters');
    await page.evaluate(() => dispatchEvent(new Event('gamepadconnected')));
    const pad = (f, arg) => page.evaluate(f, arg);
    let n = await pressWaits();
    await pad(y => { window.fakePad.axes[1] = y; }, 0.34);
    await new Promise(r => setTimeout(r, 300));
    check(await pressWaits() === n, 'the stick at 34 % down is no press');
    // A press is answered by a frame; the game then waits for the release.
    const holdPad = async (down, up) => {
      const frames = await page.evaluate(() => Module.kitWeb.frames);
      const waits = await pressWaits();
      await pad(down);
      await page.waitForFunction(f => Module.kitWeb.frames > f, {timeout: 10000}, frames);
      await pad(up);
      await ready(waits);
    };
    await holdPad(() => { window.fakePad.axes[1] = 0.36; }, () => { window.fakePad.axes[1] = 0; });
    const padDown = await canvasRgb();
    await pressAll(['ArrowUp', 'ArrowDown']);
    check(padDown.equals(await canvasRgb()), 'the stick at 36 % down moves the cursor as the Down key does');
    await holdPad(() => { window.fakePad.buttons[1] = {pressed: true, value: 1}; },
                  () => { window.fakePad.buttons[1] = {pressed: false, value: 0}; });
    const padConfirm = await canvasRgb();
    await pressAll(['Escape', 'Enter']);
    check(padConfirm.equals(await canvasRgb()), 'button 2 confirms as the Enter key does');
  },

  // The keys chosen and the volumes, set in the page's dialog and read by
  // the game's one settings reader: the page plays as the desktop does with
  // the launcher's --keys=-,s,-,-,space,backspace --music-volume=0
  // --effects-volume=50.
  async settings() {
    await openPage();
    await ready(0);
    // A key the launcher would refuse is refused on the page too.
    await page.click('#settings-open');
    await page.$eval('#settings input[name="key_up"]', i => { i.value = 'f11'; });
    await page.click('#settings-save');
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('"f11"'), {timeout: 10000})
      .catch(() => {});
    const refused = await page.$eval('#status', e => ({text: e.textContent, bad: e.classList.contains('bad')}));
    check(refused.bad && refused.text.includes('no key "f11"'), `F11 cannot be chosen: ${refused.text}`);
    // Through the settings dialog, by the launcher's names.
    await page.click('#settings-open');
    const fields = {key_up: '', key_down: 's', key_confirm: 'Space', key_cancel: 'backspace', music: '0', effects: '50'};
    await page.evaluate(f => {
      for (const [name, value] of Object.entries(f)) document.querySelector(`#settings [name="${name}"]`).value = value;
    }, fields);
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#settings-save')]);
    await ready(0);
    const files = await page.evaluate(() => Object.fromEntries(
      ['key_up', 'key_down', 'key_confirm', 'key_cancel', 'music_volume', 'effects_volume'].map(
        n => [n, Module.FS.readFile('/game/Configuration_data/' + n).length])));
    check(JSON.stringify(files) === JSON.stringify({key_up: 0, key_down: 31, key_confirm: 57, key_cancel: 14,
                                                    music_volume: 0, effects_volume: 50}),
          `the dialog wrote the settings files as the launcher's --keys=-,s,-,-,space,backspace does: ${JSON.stringify(files)}`);
    await page.click('#settings-open');
    const shown = await page.evaluate(() => ['key_down', 'key_confirm', 'music', 'effects'].map(
      n => document.querySelector(`#settings [name="${n}"]`).value).join(','));
    check(shown === 's,space,0,50', `the dialog shows them again: ${shown}`);
    await page.keyboard.press('Escape');
    await page.focus('#screen');
    const table = await page.evaluate(() => Module.kitWeb.readKeys() || ({
      s: Module.kitWeb.keyNumbers.KeyS, space: Module.kitWeb.keyNumbers.Space, name: Module.kitWeb.keyNames[57],
      caps: Module.kitWeb.toggleKeys.CapsLock, enter: Module.kitWeb.keyNumbers.NumpadEnter,
    }));
    check(table.s === 31 && table.space === 57 && table.name === 'space' && table.caps === 1 && table.enter === 156,
          `the page's keys come from the game's key table: ${JSON.stringify(table)}`);
    // S moves the cursor as the Down arrow does, Space confirms as Enter,
    // Backspace cancels as Esc; the keys' own meaning stays.
    await press('KeyS');
    const down = await canvasRgb();
    await pressAll(['ArrowUp', 'ArrowDown']);
    check(down.equals(await canvasRgb()), 'S moves the title cursor down as the Down arrow does');
    await press('Space');
    const levels = await canvasRgb();
    check(!levels.equals(down), 'Space confirms "Challenge Series"');
    await press('Backspace');
    check(down.equals(await canvasRgb()), 'Backspace cancels the level menu as Esc does');
    await press('Enter');
    check(levels.equals(await canvasRgb()), 'Enter still confirms');
    await press('Escape');
    await press('KeyW');
    check(down.equals(await canvasRgb()), 'W, chosen for nothing, does nothing');
    // The volumes: the menu music loops, unheard at 0 %; the effects at 50 %.
    // Heard once the effects of the presses above have ended.
    await page.waitForFunction(() => {
      const k = Module.kitWeb, voices = Object.values(k.voices);
      return k.audio && k.audio.state === 'running' && voices.length === 1 && voices[0].loop;
    }, {timeout: 10000}).catch(() => {});
    const sound = await page.evaluate(async () => {
      const k = Module.kitWeb;
      const samples = new Float32Array(k.output.fftSize);
      let peak = 0;
      for (let i = 0; i < 20; i++) {
        await new Promise(r => setTimeout(r, 50));
        k.output.getFloatTimeDomainData(samples);
        for (const x of samples) peak = Math.max(peak, Math.abs(x));
      }
      return {loops: Object.values(k.voices).filter(v => v.loop).length, peak,
              music: k.music && k.music.gain.value, effects: k.effects && k.effects.gain.value};
    });
    check(sound.loops === 1 && sound.peak < 1e-4 && sound.music === 0,
          `the menu music loops at 0 %, unheard: ${JSON.stringify(sound)}`);
    check(sound.effects === 0.5, `the effects play at 50 %: ${sound.effects}`);
  },

  // ?watch=1: the solver plays level 1 in the page.
  async watch() {
    const ref = reference('level1');
    await openPage('?watch=1&pace=0');
    await ready(0, 120000);
    await sameFrame(path.join(ref, 'won1.ppm'), 'the watched level 1 is won');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('notice').hidden, {timeout: 10000});
    const text = await page.$eval('#notice-text', n => n.textContent);
    check(text === 'The show has ended.', `the page says: ${text}`);
    check(Object.keys(await downloadRecords()).length === 0, 'watching saved nothing');
    // A level that is none: the solver's own message, on the page.
    await page.goto(base + '?watch=9', {waitUntil: 'load'});
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('no level'), {timeout: 10000});
    check((await page.$eval('#notice-text', n => n.textContent)).startsWith('The show could not be played'),
          `?watch=9 is refused: ${await page.$eval('#status', s => s.textContent)}`);
  },

  // A phone, touch only: level 1 won by taps on the page's controls, the
  // practice menu and the record screen reached by taps, the footer's
  // buttons taken at the first tap, the game and the controls apart in
  // portrait and landscape.
  async touch() {
    const frames = reference('frames');
    const ref = reference('level1');
    page = await browser.newPage();
    page.on('pageerror', e => pageErrors.push('page error: ' + e.message));
    page.on('console', m => {
      if (m.type() === 'error') pageErrors.push('console error: ' + m.text());
    });
    await page.setViewport(phone);
    await page.goto(base, {waitUntil: 'load'});
    await ready(0);
    await touchLayout('portrait 390 x 844, the title');
    await tapAll(['ArrowDown', 'Enter', 'Enter']);
    await touchLayout('portrait 390 x 844, the field');
    await page.screenshot({path: path.join(outDir, 'portrait.png')});
    await tapAll(keysOf(ref));
    await sameFrame(path.join(ref, 'won1.ppm'), 'level 1 won by taps');
    await tapAll(['Enter', 'ArrowUp', 'Enter']);
    await sameFrame(path.join(frames, 'practice.ppm'), 'the practice menu reached by taps');
    await tapAll(['Escape', 'ArrowDown', 'ArrowDown', 'Enter']);
    await sameFrame(path.join(ref, 'record1.ppm'), 'the record screen reached by taps: level 1 cleared');
    await tap('Escape');
    // A footer button answers its first tap.
    const [sx, sy] = await centreOf('#settings-open');
    await page.touchscreen.tap(sx, sy);
    await page.waitForFunction(() => document.getElementById('settings').open, {timeout: 5000}).catch(() => {});
    check(await page.evaluate(() => document.getElementById('settings').open), 'the first tap on Settings opens the settings');
    await page.evaluate(() => document.getElementById('settings').close('cancel'));
    await page.setViewport({...phone, width: 844, height: 390});
    await page.waitForFunction(() => document.body.classList.contains('landscape'), {timeout: 5000});
    await page.waitForFunction(() => {
      const c = document.getElementById('screen').getBoundingClientRect();
      return c.bottom <= innerHeight && c.right <= innerWidth;
    }, {timeout: 5000}).catch(() => {});
    await touchLayout('landscape 844 x 390, the title');
    // Taps still play in landscape (the title's cursor is on "Record").
    await tap('Enter');
    await sameFrame(path.join(ref, 'record1.ppm'), 'the record screen by taps in landscape');
    await tapAll(['Escape', 'ArrowUp', 'Enter', 'Enter']);
    await sameFrame(path.join(frames, 'puzzle1.ppm'), 'level 1 by taps in landscape');
    await touchLayout('landscape 844 x 390, the field');
    await page.screenshot({path: path.join(outDir, 'landscape.png')});
  },

  // Offline: the service worker keeps the build after a first visit; with
  // the server gone the page starts and level 1 is won; a new build served
  // later is the one played from the visit after it is found.
  async offline() {
    const ref = reference('level1');
    // Every file but the worker itself and the home-screen icons (kept
    // once asked for).
    const kept = fs.readdirSync(webDir).filter(f => f !== 'sw.js' && !/^icon-/.test(f)).length;
    const cached = () => page.evaluate(async () => {
      const names = await caches.keys();
      const counts = [];
      for (const n of names) counts.push((await (await caches.open(n)).keys()).length);
      return {names, counts, controlled: Boolean(navigator.serviceWorker.controller)};
    });
    await openPage();
    await ready(0);
    await page.waitForFunction(async n => {
      const names = await caches.keys();
      return navigator.serviceWorker.controller && names.length === 1 &&
             (await (await caches.open(names[0])).keys()).length === n;
    }, {timeout: 60000, polling: 200}, kept);
    const first = await cached();
    check(first.controlled && first.counts[0] === kept, `after a first visit the build is kept: ${JSON.stringify(first)}`);
    check(await page.evaluate(() => fetch('icon-192.png').then(r => r.status)) === 200, 'an icon is asked for');
    const port = server.address().port;
    await stopServing(server);
    const gone = await fetch(base).then(() => false, () => true);
    check(gone, 'the server is stopped');
    await page.reload({waitUntil: 'load'});
    await ready(0);
    await pressAll(['ArrowDown', 'Enter', 'Enter']);
    await pressAll(keysOf(ref));
    await sameFrame(path.join(ref, 'won1.ppm'), 'offline: level 1 won');
    const icon = () => page.evaluate(() => fetch('icon-192.png').then(r => r.status, e => String(e)));
    check(await icon() === 200, 'offline, the icon asked for once before is kept');
    await page.keyboard.press('Enter');
    // A new build, served at the same address.
    const next = fs.mkdtempSync(path.join(outDir, 'next-build-'));
    fs.cpSync(webDir, next, {recursive: true});
    const index = path.join(next, 'index.html');
    fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<head>', '<head>\n<meta name="tamafuri-build" content="next">'));
    const tool = path.resolve(path.dirname(url.fileURLToPath(import.meta.url)), '../../tools/web_offline.mjs');
    execFileSync(process.execPath, [tool, next], {stdio: 'inherit'});
    const version = /VERSION = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(next, 'sw.js'), 'utf8'))[1];
    server = await serve(path.resolve(next), port);
    const isNext = () => page.evaluate(() => Boolean(document.querySelector('meta[name="tamafuri-build"]')));
    await page.reload({waitUntil: 'load'});
    await ready(0);
    check(!(await isNext()), 'the visit that finds the new build still plays the one it started with');
    await page.waitForFunction(async v => {
      const names = await caches.keys();
      return names.length === 1 && names[0] === 'tamafuri-' + v;
    }, {timeout: 60000, polling: 200}, version);
    await page.reload({waitUntil: 'load'});
    await ready(0);
    check(await isNext(), 'the next visit plays the new build');
    await sameFrame(path.join(reference('frames'), 'title.ppm'), 'the new build starts at the title');
  },

  // Full screen from F11, as on the desktop, and from the bar's button;
  // the game plays on through both, its picture unchanged.
  async fullscreen() {
    const ref = reference('frames');
    await openPage();
    await ready(0);
    const full = () => page.evaluate(() => Boolean(document.fullscreenElement));
    const until = want => page.waitForFunction(w => Boolean(document.fullscreenElement) === w, {timeout: 10000}, want);
    await page.keyboard.press('F11');
    await until(true);
    check(await full(), 'F11 makes the page full screen');
    check(await page.$eval('#fullscreen', b => b.getAttribute('aria-pressed')) === 'true', 'the button shows it');
    await pressAll(['ArrowDown', 'ArrowDown', 'Enter']);
    await sameFrame(path.join(ref, 'record.ppm'), 'full screen: the record screen');
    await page.keyboard.press('F11');
    await until(false);
    check(!(await full()), 'F11 again leaves full screen');
    await page.click('#fullscreen');
    await until(true);
    check(await full(), 'the Full screen button makes the page full screen');
    check(await page.evaluate(() => document.activeElement === document.getElementById('screen')),
          'the keys stay with the game');
    await pressAll(['Escape', 'ArrowUp', 'ArrowUp']);
    await sameFrame(path.join(ref, 'title.ppm'), 'full screen: back at the title');
    await page.click('#fullscreen');
    await until(false);
    check(!(await full()), 'the button again leaves full screen');
  },

  // Level packs: today's pack in one click, the same bytes as the native
  // tamafuri-solve of this build makes for that date, its level 1 won; the
  // link that carries it opens it in another tab, where level 1 is won and
  // watched; a pack file is played, a file that is no pack refused.
  async packs() {
    const solve = path.resolve(path.dirname(referenceTool), '../../tamafuri-solve');
    const started = pack => page.waitForFunction(want => {
      const p = window.TamafuriPacks && TamafuriPacks.chosen();
      const k = window.Module && Module.kitWeb;
      return k && k.awaiting && (want ? p && p.kind === want : !p);
    }, {timeout: 180000, polling: 200}, pack);
    const playLevel1 = async (ref, what) => {
      await pressAll(['ArrowDown', 'Enter', 'Enter']);
      await sameFrame(path.join(ref, 'puzzle1.ppm'), `${what}: its level 1`);
      await pressAll(keysOf(ref));
      await sameFrame(path.join(ref, 'won1.ppm'), `${what}: its level 1 won`);
    };
    await openPage();
    await ready(0);
    await page.click('#daily');
    await started('daily');
    const date = await page.evaluate(() => TamafuriPacks.chosen().date);
    const today = new Date().toISOString().slice(0, 10);
    const yesterday = new Date(Date.now() - 86400000).toISOString().slice(0, 10);
    check(date === today || date === yesterday, `one click plays the daily pack of today (UTC): ${date}`);
    const daily = Buffer.from(await page.evaluate(() => Array.from(Module.FS.readFile('/tmp/daily.pack'))));
    const native = execFileSync(solve, ['--generate', '--daily=' + date]);
    check(daily.equals(native), `the page's daily pack of ${date} is tamafuri-solve --generate --daily=${date}, byte for byte (${daily.length} bytes)`);
    if (date === new Date().toISOString().slice(0, 10)) {
      check(daily.equals(execFileSync(solve, ['--generate', '--daily'])), 'and tamafuri-solve --generate --daily');
    }
    // A day of the deeper levels made by the page too, whatever today is:
    // the same bytes as the native tamafuri-solve.
    {
      const main = page;
      await openPage('#daily=2027-01-05');
      await started('daily');
      const deeper = Buffer.from(await page.evaluate(() => Array.from(Module.FS.readFile('/tmp/daily.pack'))));
      const nativeDeeper = execFileSync(solve, ['--generate', '--daily=2027-01-05']);
      check(deeper.equals(nativeDeeper), `the page's daily pack of 2027-01-05 is tamafuri-solve's, byte for byte (${deeper.length} bytes)`);
      await page.close();
      page = main;
    }
    const dailyFile = path.join(outDir, 'daily.pack');
    fs.writeFileSync(dailyFile, daily);
    const ref = path.join(outDir, 'reference-daily');
    execFileSync(referenceTool, ['pack_file', ref, dailyFile], {stdio: ['ignore', 'inherit', 'inherit']});
    await playLevel1(ref, 'the daily pack');
    await press('Enter');
    // The link to the pack played.
    await page.click('#packs-open');
    await page.waitForFunction(() => document.getElementById('packs-link').value !== '', {timeout: 10000});
    await page.click('#packs-copy');
    await page.waitForFunction(() => document.getElementById('packs-message').textContent !== '', {timeout: 10000});
    const link = await page.$eval('#packs-link', i => i.value);
    check(/#pack=[A-Za-z0-9_-]+$/.test(link) && link.length < 2000, `the link carries the pack in ${link.length} characters: ${link}`);
    await page.close();
    await openPage(link.slice(base.length));
    await started('pack');
    const carried = await page.evaluate(() => TamafuriPacks.text());
    const strip = t => t.split('\n').filter(l => l.trim() !== '' && !l.startsWith('#')).join('\n') + '\n';
    check(carried === strip(daily.toString('latin1')), "the link's pack is the daily pack's lines, comments left out");
    check((await page.$eval('#status', s => s.textContent)).includes(`Daily ${date}`), 'the page says which pack is played');
    await playLevel1(ref, 'the pack of the link');
    await page.keyboard.press('Enter');
    // Watching level 1 of the linked pack.
    await page.goto(base + '?watch=1&pace=0' + link.slice(link.indexOf('#')), {waitUntil: 'load'});
    await ready(0, 120000);
    // The solver may win by other drops than the reference's: the piece
    // last held and the tray's cursor (the top right), the moves and the
    // chains (the left below the colour counts) may differ; the empty
    // field, the counts of 0 and the won message may not.
    await sameFrame(path.join(ref, 'won1.ppm'), "?watch=1 with the link: the pack's level 1 watched and won",
                    (x, y) => (x >= 150 && y < 140) || (x < 150 && y >= 110 && y < 190));
    // A pack file, and a file that is no pack.
    await page.goto(base, {waitUntil: 'load'});
    await started(null);
    await page.click('#packs-open');
    const junk = path.join(outDir, 'junk.pack');
    fs.writeFileSync(junk, 'tamafuri-pack 1\nname: junk\nlevel 1\n..........\n');
    await (await page.$('#packs-file')).uploadFile(junk);
    await page.waitForFunction(() => document.getElementById('packs-message').textContent !== '', {timeout: 10000});
    const refused = await page.$eval('#packs-message', p => p.textContent);
    check(refused.includes('is no pack') && await page.evaluate(() => !TamafuriPacks.chosen()), `a file that is no pack is refused: ${refused}`);
    const seeded = path.join(outDir, 'seeded.pack');
    fs.writeFileSync(seeded, execFileSync(solve, ['--generate', '--seed=7', '--difficulty=easy']));
    await (await page.$('#packs-file')).uploadFile(seeded);
    await started('pack');
    check(await page.evaluate(() => TamafuriPacks.text().includes('name: Seed 7, easy')), 'a pack file is played');
    const seededRef = path.join(outDir, 'reference-seeded');
    execFileSync(referenceTool, ['pack_file', seededRef, seeded], {stdio: ['ignore', 'inherit', 'inherit']});
    await playLevel1(seededRef, 'the pack file');
    // A link whose pack cannot be read: the challenge series, and why.
    await page.goto(base + '#pack=bm90IGEgcGFjaw', {waitUntil: 'load'});
    await started(null);
    const said = await page.$eval('#status', s => ({text: s.textContent, bad: s.classList.contains('bad')}));
    check(said.bad && said.text.includes('cannot be read'), `a link whose pack cannot be read plays the series and says so: ${said.text}`);
    await page.click('#packs-open');
    await page.screenshot({path: path.join(outDir, 'packs-dialog.png')});
  },

  // The settings the keys and volumes (web_settings) leave: English,
  // shapes and full screen, each set in the dialog, written as the
  // desktop's files and doing what they do there.
  async looks() {
    const ref = reference('looks');
    await openPage();
    await ready(0);
    const choose = async fields => {
      await page.click('#settings-open');
      await page.evaluate(f => {
        const form = document.getElementById('settings-form');
        for (const [name, value] of Object.entries(f)) {
          if (typeof value === 'boolean') form.elements[name].checked = value;
          else form.elements[name].value = value;
        }
      }, fields);
      await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#settings-save')]);
      await ready(0);
    };
    const files = () => page.evaluate(() => Object.fromEntries(['screen', 'english', 'shapes'].map(
      n => [n, Module.FS.readFile('/game/Configuration_data/' + n).length])));
    const full = () => page.evaluate(() => Boolean(document.fullscreenElement));
    await choose({english: true, shapes: true, screen: 'full'});
    let f = await files();
    check(f.screen === 0 && f.english === 1 && f.shapes === 1,
          `the dialog wrote the screen file empty (full screen) and english and shapes with one character: ${JSON.stringify(f)}`);
    check(!(await full()), 'not full screen before a gesture');
    await press('ArrowDown');
    await page.waitForFunction(() => Boolean(document.fullscreenElement), {timeout: 10000}).catch(() => {});
    check(await full(), 'full screen from the first key');
    await pressAll(['Enter', 'Enter']);
    await sameFrame(path.join(ref, 'english-shapes.ppm'), 'English and shapes: level 1');
    await page.click('#settings-open');
    const shown = await page.evaluate(() => {
      const form = document.getElementById('settings-form');
      return [form.elements.screen.value, form.elements.english.checked, form.elements.shapes.checked].join(',');
    });
    check(shown === 'full,true,true', `the dialog shows them again: ${shown}`);
    await page.keyboard.press('Escape');
    await page.focus('#screen');
    await choose({english: false, screen: 'window'});
    f = await files();
    check(f.screen === 1 && f.english === 0 && f.shapes === 1, `English off, a window again: ${JSON.stringify(f)}`);
    await pressAll(['ArrowDown', 'Enter', 'Enter']);
    check(!(await full()), 'no full screen in a window');
    await sameFrame(path.join(ref, 'shapes.ppm'), 'shapes alone: level 1');
    await choose({english: true, shapes: false});
    await pressAll(['ArrowDown', 'Enter', 'Enter']);
    await sameFrame(path.join(ref, 'english.ppm'), 'English alone: level 1');
  },

  // Exit ends the game; the page says so and starts it again.
  async ending() {
    const ref = reference('frames');
    await openPage();
    await ready(0);
    await pressAll(['ArrowDown', 'ArrowDown', 'ArrowDown']);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('notice').hidden, {timeout: 10000});
    const text = await page.$eval('#notice-text', n => n.textContent);
    check(text === 'The game has ended.', `the page says: ${text}`);
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#notice-buttons button')]);
    await ready(0);
    await sameFrame(path.join(ref, 'title.ppm'), 'a new game starts at the title');
  },
};

// The browser, on a profile of the case's own (kept across a relaunch, as
// a player's browser keeps its store when it starts again).
async function launch() {
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: path.join(path.resolve(outDir), 'profile'),
    // Chromium's own autoplay policy, as in a desktop browser: sound only
    // after the player's first gesture.
    args: ['--no-sandbox', '--disable-gpu', '--mute-audio'],
  });
}

async function relaunch() {
  await browser.close();
  await launch();
}

async function main() {
  if (!cases[caseName]) {
    console.error(`web_test: no case '${caseName}': ${Object.keys(cases).join(', ')}`);
    return 2;
  }
  server = await serve(path.resolve(webDir));
  base = `http://127.0.0.1:${server.address().port}/`;
  await launch();
  try {
    await cases[caseName]();
  } catch (e) {
    check(false, `the case ran through: ${e.stack || e}`);
  } finally {
    check(pageErrors.length === 0, `no page or console error${pageErrors.length ? ': ' + pageErrors.join('; ') : ''}`);
    await browser.close();
    server.close();
  }
  console.log(failures.length ? `${failures.length} checks failed` : 'all checks passed');
  return failures.length ? 1 : 0;
}

process.exitCode = await main();
