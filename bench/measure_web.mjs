// node bench/measure_web.mjs [WEB_DIR] [RUNS]
//
// Measures the browser version in Debian's headless Chromium (driven by
// puppeteer-core from tests/web/node_modules), served from 127.0.0.1 by a
// plain static server, against its budgets:
//   - page load to first frame: navigation start to the moment the first
//     frame is painted into the canvas (the page's 'tamafuri-first-frame'
//     mark), on a first visit (fresh profile: nothing cached, the browser's
//     store created; budget 1 s) and on a visit again once the service
//     worker keeps the build (budget 400 ms);
//   - the transfer of a first visit, the service worker's own fetches
//     included: what the server sent, each file counted as gzip -9 would
//     send it (budget 0.8 MB); and the whole folder so compressed;
//   - the tab's CPU while the game idles at the title, muted, after a key
//     press (budget 1 % of a core): Chromium's own Performance.getMetrics
//     TaskDuration (main-thread work) over 30 s, and the renderer and audio
//     processes' CPU time from SystemInfo.getProcessInfo over the same span;
//     and the same with the menu music playing, for comparison;
//   - key press to changed canvas pixels: from the keydown event to the
//     animation frame whose callback paints the answering frame, counted in
//     display refreshes after the key (budget: the next one).
// WEB_DIR defaults to build-web/web.
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import url from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(url.fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/web/package.json'));
const puppeteer = require('puppeteer-core');
const webDir = path.resolve(process.argv[2] || path.join(here, '../build-web/web'));
const runs = Number(process.argv[3] || 5);

const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
               '.png': 'image/png', '.webmanifest': 'application/manifest+json'};
// What the server sent: file -> times.
let served = {};
const server = http.createServer((req, res) => {
  const name = new URL(req.url, 'http://x').pathname;
  const file = path.join(webDir, name === '/' ? 'index.html' : name);
  if (!file.startsWith(webDir) || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  served[path.basename(file)] = (served[path.basename(file)] || 0) + 1;
  res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
  fs.createReadStream(file).pipe(res);
});
await new Promise(r => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const launch = () => puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
                                       args: ['--no-sandbox', '--mute-audio']});
const budgets = [];
function budget(what, value, limit, unit) {
  budgets.push(`${value <= limit ? 'within' : 'OVER  '} ${what}: ${value.toFixed(unit === 'MB' ? 3 : 2)} ${unit} (budget ${limit} ${unit})`);
}

// The page's marks: the stored folders read in, the game about to start,
// its kit open, its first frame painted.
const marks = ['tamafuri-folder-ready', 'tamafuri-prerun', 'tamafuri-kit-open', 'tamafuri-first-frame'];
const steps = {};

async function firstFrame(page, label) {
  await page.goto(base, {waitUntil: 'load'});
  await page.waitForFunction(() => performance.getEntriesByName('tamafuri-first-frame').length > 0,
                             {timeout: 30000});
  const at = await page.evaluate(names => {
    const nav = performance.getEntriesByType('navigation')[0];
    const wasm = performance.getEntriesByType('resource').find(r => r.name.endsWith('.wasm'));
    const times = {'html received': nav.responseEnd, 'wasm received': wasm ? wasm.responseEnd : 0};
    for (const n of names) {
      const e = performance.getEntriesByName(n)[0];
      if (e) times[n] = e.startTime;
    }
    return times;
  }, marks);
  for (const [k, v] of Object.entries(at)) ((steps[label] ||= {})[k] ||= []).push(v);
  return at['tamafuri-first-frame'];
}

// Until the service worker controls the page and keeps every file.
async function kept(page) {
  const files = fs.readdirSync(webDir).filter(f => f !== 'sw.js' && !/^icon-/.test(f)).length;
  await page.waitForFunction(async n => {
    const names = await caches.keys();
    return navigator.serviceWorker.controller && names.length === 1 &&
           (await (await caches.open(names[0])).keys()).length === n;
  }, {timeout: 60000, polling: 100}, files);
}

const gzipped = {};
const gz = f => (gzipped[f] ??= zlib.gzipSync(fs.readFileSync(path.join(webDir, f)), {level: 9}).length);

// ---- Load to first frame, and what a first visit downloads ----
const first = [], again = [], transfers = [];
let twice = [];
for (let i = 0; i < runs; i++) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.goto('about:blank');
  served = {};
  first.push(await firstFrame(page, 'first visit'));
  await kept(page);
  transfers.push(Object.entries(served).reduce((sum, [f, n]) => sum + n * gz(f), 0));
  twice = twice.concat(Object.entries(served).filter(([f, n]) => n > 1 && f !== 'sw.js').map(([f]) => f));
  again.push(await firstFrame(page, 'visit again (service worker)'));
  await browser.close();
}
console.log(`first frame, first visit: median ${median(first).toFixed(0)} ms (${first.map(x => x.toFixed(0)).join(', ')})`);
console.log(`first frame, visit again (service worker): median ${median(again).toFixed(0)} ms (${again.map(x => x.toFixed(0)).join(', ')})`);
for (const [label, times] of Object.entries(steps)) {
  console.log(`  ${label}, medians: ` + Object.entries(times).map(([k, v]) => `${k} ${median(v).toFixed(0)}`).join(', ') + ' ms');
}
budget('first frame, first visit', median(first), 1000, 'ms');
budget('first frame, visit again with the service worker', median(again), 400, 'ms');

// ---- Transfer size ----
let raw = 0, all = 0;
for (const f of fs.readdirSync(webDir)) {
  const size = fs.statSync(path.join(webDir, f)).size;
  raw += size;
  all += gz(f);
  console.log(`  ${f}: ${size} bytes, ${gz(f)} gzipped`);
}
console.log(`the folder: ${(raw / 1e6).toFixed(3)} MB, ${(all / 1e6).toFixed(3)} MB gzipped`);
console.log(`a first visit, the service worker's fetches included: ${(median(transfers) / 1e6).toFixed(3)} MB gzipped; ` +
            `files sent twice: ${twice.length ? [...new Set(twice)].join(', ') : 'none'}`);
budget('compressed transfer of a first visit, service worker included', median(transfers) / 1e6, 0.8, 'MB');

// ---- CPU idle at the title, and key press to pixels ----
{
  const browser = await launch();
  const page = await browser.newPage();
  await firstFrame(page, 'for the CPU');
  await page.waitForFunction(() => Module.kitWeb.awaiting);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  // The renderers' and the audio service's CPU time as the browser counts
  // it (there is one renderer for the page; a spare may idle beside it).
  const browserCdp = await browser.target().createCDPSession();
  const kinds = ['renderer', 'audio.mojom.AudioService'];
  const processCpu = async () => {
    const {processInfo} = await browserCdp.send('SystemInfo.getProcessInfo');
    return processInfo.filter(p => kinds.includes(p.type)).reduce((sum, p) => sum + p.cpuTime, 0);
  };
  const metric = async name => (await cdp.send('Performance.getMetrics')).metrics.find(m => m.name === name).value;
  const span = 30;
  const idle = async () => {
    // Past the start's own work (the browser compiles the game's hot code
    // once more, optimised, in the background).
    await new Promise(r => setTimeout(r, 10000));
    const t0 = await metric('TaskDuration'), c0 = await processCpu(), w0 = Date.now();
    await new Promise(r => setTimeout(r, span * 1000));
    const t1 = await metric('TaskDuration'), c1 = await processCpu(), w1 = Date.now();
    const wall = (w1 - w0) / 1000;
    return {wall, main: 100 * (t1 - t0) / wall, processes: 100 * (c1 - c0) / wall};
  };
  const keyPress = async key => {
    const n = await page.evaluate(() => Module.kitWeb.pressWaits);
    await page.keyboard.press(key);
    await page.waitForFunction(m => Module.kitWeb.awaiting && Module.kitWeb.pressWaits > m, {}, n);
  };

  // Muted, through the page's settings; a key press first, the gesture
  // after which a page may make sound.
  const setMute = async on => {
    await page.click('#settings-open');
    if (await page.$eval('#settings input[name="mute"]', i => i.checked) !== on) await page.click('#settings input[name="mute"]');
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#settings-save')]);
    await page.waitForFunction(() => window.Module && Module.kitWeb && Module.kitWeb.awaiting, {timeout: 30000});
  };
  await setMute(true);
  await keyPress('ArrowDown');
  const muted = await idle();
  const contexts = await page.evaluate(() => Boolean(Module.kitWeb.audio) + Boolean(Module.kitWeb.decoder));
  console.log(`idle at the title, muted, after a key, over ${muted.wall.toFixed(1)} s: main thread ${muted.main.toFixed(2)} % of a core ` +
              `(Performance.getMetrics TaskDuration), renderer and audio processes ${muted.processes.toFixed(2)} % ` +
              `(SystemInfo.getProcessInfo cpuTime); sound contexts made: ${contexts}`);
  budget('CPU idle at the title, muted', muted.processes, 1, '% of a core');

  // Key press to the frame that paints the answer. A loop of animation
  // frames notes every frame's time; the key's handler notes the last
  // frame before it, the kit's paint (Module.onFrame, called from the
  // animation frame callback that puts the pixels) the frame it is in.
  await page.evaluate(() => {
    window.lag = {frames: [], key: null, paint: null};
    const tick = t => {
      window.lag.frames.push(t);
      if (window.lag.frames.length > 4000) window.lag.frames.splice(0, 2000);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    addEventListener('keydown', () => {
      window.lag.key = {at: performance.now(), lastFrame: window.lag.frames.at(-1)};
      window.lag.paint = null;
    }, true);
    const onFrame = Module.onFrame;
    Module.onFrame = frames => {
      if (onFrame) onFrame(frames);
      if (window.lag.key && !window.lag.paint) window.lag.paint = {at: performance.now(), frame: document.timeline.currentTime};
    };
  });
  const results = [];
  for (let i = 0; i < 20; i++) {
    await keyPress(i % 2 ? 'ArrowUp' : 'ArrowDown');
    // Until the frame loop has noted the paint's frame too.
    await page.waitForFunction(() => window.lag.paint && window.lag.frames.at(-1) >= window.lag.paint.frame);
    const r = await page.evaluate(() => {
      const {key, paint, frames} = window.lag;
      return {delay: paint.at - key.at, refreshes: frames.filter(t => t > key.lastFrame && t <= paint.frame).length};
    });
    results.push(r);
  }
  const period = await page.evaluate(() => new Promise(r => {
    const ts = [];
    const tick = t => {
      ts.push(t);
      if (ts.length < 61) requestAnimationFrame(tick);
      else r((ts[60] - ts[0]) / 60);
    };
    requestAnimationFrame(tick);
  }));
  const delays = results.map(x => x.delay);
  const next = results.filter(x => x.refreshes <= 1).length;
  console.log(`key press to changed pixels: median ${median(delays).toFixed(1)} ms, worst ${Math.max(...delays).toFixed(1)} ms ` +
              `(display refresh ${period.toFixed(1)} ms); ${next} of ${results.length} presses painted in the first refresh after the key ` +
              `(refreshes: ${results.map(x => x.refreshes).join(' ')})`);
  budget('key presses painted after the next refresh', results.length - next, 0, 'presses');

  // The same page unmuted, once a key has let the sound start: the menu
  // music loops (the audio service's process renders it).
  await setMute(false);
  await keyPress('ArrowDown');
  const music = await idle();
  const audioState = await page.evaluate(() => Module.kitWeb.audio && Module.kitWeb.audio.state);
  console.log(`at the title with the menu music playing (${audioState}) over ${music.wall.toFixed(1)} s: main thread ` +
              `${music.main.toFixed(2)} %, renderer and audio processes ${music.processes.toFixed(2)} %`);
  await browser.close();
}
server.close();
console.log('budgets:\n  ' + budgets.join('\n  '));
