// node bench/measure_web.mjs [WEB_DIR] [RUNS]
//
// Measures the browser version in Debian's headless Chromium (driven by
// puppeteer-core from tests/web/node_modules), served from 127.0.0.1 by a
// plain static server:
//   - page load to first frame: navigation start to the moment the first
//     frame is painted into the canvas (the page's 'tamafuri-first-frame'
//     mark), on a first visit (fresh profile: nothing cached, the browser's
//     store created) and on a visit again (the browser's caches warm);
//   - the transfer size of the static folder, every file compressed with
//     gzip -9 as a host would send it;
//   - the tab's CPU while the game idles at the title: Chromium's own
//     Performance.getMetrics TaskDuration (main-thread work) over 20 s, and
//     the renderer process's CPU time from /proc over the same span;
//   - key press to changed canvas pixels: from the keydown event to the
//     animation frame that paints the answering frame, in display refreshes.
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

const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm'};
const server = http.createServer((req, res) => {
  const name = new URL(req.url, 'http://x').pathname;
  const file = path.join(webDir, name === '/' ? 'index.html' : name);
  if (!file.startsWith(webDir) || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
  fs.createReadStream(file).pipe(res);
});
await new Promise(r => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const launch = () => puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
                                       args: ['--no-sandbox', '--mute-audio']});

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
    for (const n of names) times[n] = performance.getEntriesByName(n)[0].startTime;
    return times;
  }, marks);
  for (const [k, v] of Object.entries(at)) ((steps[label] ||= {})[k] ||= []).push(v);
  return at['tamafuri-first-frame'];
}

// ---- Load to first frame ----
const first = [], again = [];
for (let i = 0; i < runs; i++) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.goto('about:blank');
  first.push(await firstFrame(page, 'first visit'));
  again.push(await firstFrame(page, 'visit again'));
  await browser.close();
}
console.log(`first frame, first visit: median ${median(first).toFixed(0)} ms (${first.map(x => x.toFixed(0)).join(', ')})`);
console.log(`first frame, visit again: median ${median(again).toFixed(0)} ms (${again.map(x => x.toFixed(0)).join(', ')})`);
for (const [label, times] of Object.entries(steps)) {
  console.log(`  ${label}, medians: ` + Object.entries(times).map(([k, v]) => `${k} ${median(v).toFixed(0)}`).join(', ') + ' ms');
}

// ---- Transfer size ----
let raw = 0, gz = 0;
for (const f of fs.readdirSync(webDir)) {
  const data = fs.readFileSync(path.join(webDir, f));
  const packed = zlib.gzipSync(data, {level: 9}).length;
  raw += data.length;
  gz += packed;
  console.log(`  ${f}: ${data.length} bytes, ${packed} gzipped`);
}
console.log(`transfer size: ${(raw / 1048576).toFixed(2)} MiB, ${(gz / 1048576).toFixed(2)} MiB gzipped`);

// ---- CPU idle at the title, and key press to pixels ----
{
  const browser = await launch();
  const page = await browser.newPage();
  await firstFrame(page);
  await page.waitForFunction(() => Module.kitWeb.awaiting);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  // The renderers' CPU time as the browser counts it (there is one for
  // the page; a spare may idle beside it).
  const browserCdp = await browser.target().createCDPSession();
  const rendererCpu = async (types = ['renderer']) => {
    const {processInfo} = await browserCdp.send('SystemInfo.getProcessInfo');
    return processInfo.filter(p => types.includes(p.type)).reduce((sum, p) => sum + p.cpuTime, 0);
  };
  const metric = async name => (await cdp.send('Performance.getMetrics')).metrics.find(m => m.name === name).value;
  // Past the start's own work (the browser compiles the game's hot code
  // once more, optimised, in the background).
  await new Promise(r => setTimeout(r, 10000));
  const span = 30;
  const t0 = await metric('TaskDuration'), c0 = await rendererCpu(), w0 = Date.now();
  await new Promise(r => setTimeout(r, span * 1000));
  const t1 = await metric('TaskDuration'), c1 = await rendererCpu(), w1 = Date.now();
  const wall = (w1 - w0) / 1000;
  console.log(`idle at the title over ${wall.toFixed(1)} s: main thread ${(100 * (t1 - t0) / wall).toFixed(2)} % of a core ` +
              `(Performance.getMetrics TaskDuration), renderer processes ${(100 * (c1 - c0) / wall).toFixed(2)} % ` +
              `(SystemInfo.getProcessInfo cpuTime)`);

  // Key press to the frame that answers it. Every animation frame after
  // the press is noted with the count of game frames shown so far; the
  // kit's own callback runs after this one within a frame, so the frame
  // that paints the answer is the last one noted before the count moves.
  const results = [];
  for (let i = 0; i < 20; i++) {
    const key = i % 2 ? 'ArrowUp' : 'ArrowDown';
    const n = await page.evaluate(() => Module.kitWeb.pressWaits);
    await page.evaluate(() => {
      const start = Module.kitWeb.frames;
      window.lag = {key: null, frames: [], start};
      addEventListener('keydown', e => { window.lag.key = e.timeStamp; }, {capture: true, once: true});
      const watch = t => {
        window.lag.frames.push([t, Module.kitWeb.frames]);
        if (Module.kitWeb.frames > start) return;
        requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    });
    await page.keyboard.press(key);
    await page.waitForFunction(m => Module.kitWeb.awaiting && Module.kitWeb.pressWaits > m &&
                               window.lag.frames.length && window.lag.frames.at(-1)[1] > window.lag.start, {}, n);
    const lag = await page.evaluate(() => window.lag);
    const after = lag.frames.filter(f => f[0] >= lag.key);
    const paint = after.findIndex(f => f[1] > lag.start) - 1;  // the frame before the count moved
    results.push({delay: after[paint][0] - lag.key, framesBefore: paint});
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
  const late = results.filter(x => x.framesBefore > 0).length;
  console.log(`key press to the animation frame that paints the answer: median ${median(delays).toFixed(1)} ms, ` +
              `worst ${Math.max(...delays).toFixed(1)} ms (display refresh ${period.toFixed(1)} ms); ` +
              `${results.length - late} of ${results.length} presses answered in the first frame after the key`);

  // The same once a key has let the sound start: the menu music loops (the
  // audio service's process renders it).
  const kinds = ['renderer', 'audio.mojom.AudioService'];
  await new Promise(r => setTimeout(r, 3000));
  const m0 = await metric('TaskDuration'), a0 = await rendererCpu(kinds), v0 = Date.now();
  await new Promise(r => setTimeout(r, span * 1000));
  const m1 = await metric('TaskDuration'), a1 = await rendererCpu(kinds), v1 = Date.now();
  const wall2 = (v1 - v0) / 1000;
  const audioState = await page.evaluate(() => Module.kitWeb.audio && Module.kitWeb.audio.state);
  console.log(`at the title with the menu music playing (${audioState}) over ${wall2.toFixed(1)} s: main thread ` +
              `${(100 * (m1 - m0) / wall2).toFixed(2)} %, renderer and audio service ${(100 * (a1 - a0) / wall2).toFixed(2)} %`);
  await browser.close();
}
server.close();
