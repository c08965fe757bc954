// The offline copy (sw.js) and the news of a new build: once the page has loaded it registers
// the worker; when a new build's worker is ready, the page says "新しい版があります" with a
// button that saves the coins (leaving does) and reloads into it.

const $ = (id) => document.getElementById(id);

function offerNewVersion(waiting) {
    $('new-version').hidden = false;
    $('reload').onclick = () => {
        navigator.serviceWorker.addEventListener('controllerchange', () => location.reload());
        waiting.postMessage({type: 'take-over'});
    };
}

// In secure contexts only (https, or localhost): browsers give no worker to other pages.
export function registerOfflineCopy() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) {
        return;
    }
    navigator.serviceWorker.register('sw.js').then((registration) => {
        const watch = (worker) => {
            worker.addEventListener('statechange', () => {
                if (worker.state === 'installed' && navigator.serviceWorker.controller) {
                    offerNewVersion(worker);
                }
            });
        };
        if (registration.waiting && navigator.serviceWorker.controller) {
            offerNewVersion(registration.waiting);
        }
        if (registration.installing) {
            watch(registration.installing);
        }
        registration.addEventListener('updatefound', () => watch(registration.installing));
    }, () => {});
}
