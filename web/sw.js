// The page's copy of itself for visits without a network: every file of this build is cached
// when the page first loads. The page itself is asked of the network first, so a new build
// reaches the player; its content-hashed files come from the cache.
const SiteFiles = ['./'];  // the build puts the site's files here
const CacheName = 'pokoran-site';  // the build names it after the files' hashes

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(CacheName)
        .then((cache) => cache.addAll(SiteFiles))
        .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names
            .filter((name) => name.startsWith('pokoran-') && name !== CacheName)
            .map((name) => caches.delete(name))))
        .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
        return;
    }
    if (request.mode === 'navigate') {
        event.respondWith(fetch(request).catch(() =>
            caches.match('./', {ignoreSearch: true}).then((page) => page || Response.error())));
        return;
    }
    event.respondWith(caches.match(request).then((hit) => hit || fetch(request)));
});
