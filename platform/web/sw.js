// The page's service worker: the game plays with the server gone.
//
// tools/web_offline.mjs heads this file with VERSION and FILES, the SHA-256
// of every file of the build, so that any change to the build is a new
// worker. Installing keeps those files, each checked against its hash, in
// a cache of this version: taken from the browser's HTTP cache when it
// holds those very bytes (the page has just loaded them: nothing is
// downloaded twice), otherwise from the server; a build served half old
// and half new is not kept. The files are then served from that cache,
// and the page (offline.js) lets a new worker take over only once it has
// loaded all it needs, so that one visit never mixes two builds: the next
// visit plays the new one. The home-screen icons, which playing never
// needs, are kept only once the browser asks for them.

const CACHE = 'tamafuri-' + VERSION;
const LATER = name => /^icon-\d+\.png$/.test(name);
const SCOPE = self.registration.scope;

async function sha256(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, b => b.toString(16).padStart(2, '0')).join('');
}

async function fetchChecked(name) {
  for (const cache of ['force-cache', 'reload']) {
    const response = await fetch(new Request(SCOPE + name, {cache}));
    if (!response.ok) continue;
    const body = await response.clone().arrayBuffer();
    if (await sha256(body) === FILES[name]) return response;
  }
  throw new Error(`${name} on the server is not the file of this build`);
}

self.addEventListener('install', event => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const names = Object.keys(FILES).filter(name => !LATER(name));
    const responses = await Promise.all(names.map(fetchChecked));
    await Promise.all(names.map((name, i) => cache.put(SCOPE + name, responses[i])));
  })());
});

self.addEventListener('activate', event => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('tamafuri-') && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('message', event => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(SCOPE)) return;
  // The page under any query (?watch=1) and fragment is index.html.
  let name = new URL(request.url).pathname.slice(new URL(SCOPE).pathname.length);
  if (name === '') name = 'index.html';
  if (!Object.prototype.hasOwnProperty.call(FILES, name)) return;
  // A cache the browser cannot read (storage refused, evicted) leaves the
  // request to the network.
  event.respondWith((async () => {
    try {
      const kept = await caches.match(SCOPE + name, {cacheName: CACHE});
      if (kept) return kept;
      if (LATER(name)) {
        const response = await fetchChecked(name);
        await (await caches.open(CACHE)).put(SCOPE + name, response.clone());
        return response;
      }
    } catch (e) {
      // The network's answer, below.
    }
    return fetch(request);
  })());
});
