// The page: the browser's host of the game's module, as the SDL window is the desktop's. This
// file puts the pieces together: the game host (game_host.js) driven by the pacing, the keys
// and the touch pad, the page's buttons, the coin file's exchange and the testing face
// (docs/architecture.md).

import {coinStore} from './coins.js';
import {GameHost} from './game_host.js';
import {buildPad, listenToKeys} from './input.js';
import {messageOpen, onMessageClosed, showAnswer, showMessage} from './messages.js';
import {Pacer} from './pacing.js';
import {connectEndPanel, connectFullScreen, connectMute, connectRankingLink, keepPictureFitted,
        saveOnLeaving} from './page_controls.js';
import {sound, soundDevice} from './sound.js';
import {exposeTestingFace, manual, putTestingMachine, testingSeed} from './testing_face.js';

const canvas = document.getElementById('screen');
const wake = () => sound.wake();

let compiled = null;  // the module, compiled once
let host = null;      // the game host, once the module is compiled

sound.restoreMuted();
connectMute(sound);
// The pad is there before the module arrives; a press before the game starts does nothing.
buildPad(document.getElementById('pad'), (name) => host !== null && host.instance !== null && host.pressNamed(name), wake);
keepPictureFitted();

async function main(compiling) {
    compiled = await compiling;
    host = new GameHost(compiled, canvas, {coins: coinStore, sound: soundDevice}, showAnswer);
    const pacer = new Pacer(host, () => !manual && !messageOpen());
    onMessageClosed(() => pacer.reset());
    listenToKeys(host, () => !host.ended && host.instance !== null && !messageOpen(), wake);
    connectFullScreen(host, wake);
    connectRankingLink(host);
    saveOnLeaving(host);
    let machinePut = false;
    const start = () => {
        const beforeCreate = machinePut ? null : putTestingMachine;
        machinePut = true;
        return host.start({seed: testingSeed(), beforeCreate});
    };
    connectEndPanel(host, start);
    await start();
    document.getElementById('loading').hidden = true;
    pacer.run();
    sound.load(host.waves());
    // What the first picture does not need arrives after it.
    const exchange = await import('./file_exchange.js');
    exchange.connectFileExchange(host, start);
    registerOfflineCopy();
}

// Once loaded, the page keeps a copy of itself for visits without a network.
function registerOfflineCopy() {
    if ('serviceWorker' in navigator && window.isSecureContext) {
        navigator.serviceWorker.register('sw.js').catch(() => {});
    }
}

// Runs the page once `compiling` gives the compiled module; resolves once the game has started.
export function start(compiling) {
    const ready = main(compiling);
    ready.catch((failure) => {
        document.getElementById('loading').hidden = true;
        showMessage('ポコランを始められません', String(failure && failure.message || failure));
    });
    exposeTestingFace({ready, host: () => host, compiled: () => compiled, sound, canvas});
    return ready;
}
