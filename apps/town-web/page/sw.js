// Keeps the game's files so it starts offline. The version changes with every build (scripts/web
// writes it), so a new build installs beside the old one and takes over at the next start.
const VERSION = '@VERSION@';
const FILES = ['./', 'index.html', 'page.js', 'town.js', 'town.wasm', 'town.data', 'atlas-worker.js',
  'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(VERSION).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== VERSION).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const url = new URL(event.request.url);
  // A test's arguments (?args=...) go to the network; any other query (a shared link's
  // ?from=share) is the same page, so the cache answers it whatever the query says.
  if (url.origin !== self.location.origin || url.searchParams.has('args') || url.searchParams.has('input')) return;
  event.respondWith(caches.open(VERSION).then((cache) =>
    cache.match(event.request, { ignoreSearch: true }).then((hit) => hit || fetch(event.request))));
});
