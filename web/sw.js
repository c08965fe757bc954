// The page's copy of itself for visits without a network: every file of this build is cached
// when the page first loads. The page itself is asked of the network first, revalidated past
// any HTTP cache, but only for a few seconds: a network that accepts and then stalls gets the
// copy. Its content-hashed files come from the cache. A new build's worker waits until the
// page, told "新しい版があります", asks for it: nothing is swapped under a game in play.
const SiteFiles = ['./'];  // the build puts the site's files here
const CacheName = 'pokoran-site';  // the build names it after the files' hashes
const NetworkDeadline = 3000;  // milliseconds

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(CacheName).then((cache) => cache.addAll(SiteFiles)));
});

self.addEventListener('message', (event) => {
    if (event.data && event.data.type === 'take-over') {
        self.skipWaiting();
    }
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names
            .filter((name) => name.startsWith('pokoran-') && name !== CacheName)
            .map((name) => caches.delete(name))))
        .then(() => self.clients.claim()));
});

// The page from the network within the deadline; else the copy, or, with no copy, whatever the
// network gives in the end.
async function page(request) {
    const network = fetch(request.url, {cache: 'no-cache', credentials: 'same-origin'});
    let timer = null;
    const late = new Promise((resolve) => {
        timer = setTimeout(resolve, NetworkDeadline, null);
    });
    try {
        const answer = await Promise.race([network, late]);
        if (answer && answer.ok) {
            return answer;
        }
    } catch (offline) {
        // The copy, below.
    } finally {
        clearTimeout(timer);
    }
    const copy = await caches.match('./', {ignoreSearch: true, cacheName: CacheName});
    return copy || network;
}

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
        return;
    }
    if (request.mode === 'navigate') {
        event.respondWith(page(request));
        return;
    }
    event.respondWith(caches.match(request, {cacheName: CacheName})
        .then((hit) => hit || fetch(request)));
});
