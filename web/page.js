// The page: the browser's host of the game's module, as the SDL window is the desktop's. This
// file puts the pieces together: the game host (game_host.js) driven by the pacing, the keys
// and the touch pad, the page's buttons, the coins' one owner among the tabs, the coin file's
// exchange and the testing face (docs/architecture.md).

import {createCoinStore, Ownership, PlayerCoinKey, TestingCoinKey} from './coins.js';
import {GameHost, Pacer} from './game_host.js';
import {buildPad, listenToKeys} from './input.js';
import {ask, connectEndPanel, connectFullScreen, connectMute, connectRankingLink, connectStatus,
        findServingRanking, keepPictureFitted, messageOpen, onMessageClosed, onPictureResized,
        returnFocusAfterClicks, saveOnLeaving, showAnswer, showMessage}
    from './page_controls.js';
import {sound, soundDevice} from './sound.js';
import {exposeTestingFace, manual, putTestingMachine, showTestingNote, testing, testingProblem,
        testingSeed} from './testing_face.js';

const $ = (id) => document.getElementById(id);

// The mode the address asks for: 'watch', 'ranked' or 'free'.
function playMode(search = location.search) {
    const params = new URLSearchParams(search);
    if (params.has('watch')) {
        return 'watch';
    }
    return params.get('ranked') === '1' ? 'ranked' : 'free';
}

// Ranked play and the viewer take none of the testing face's parameters; their scripts are
// fetched only in their modes, from here on while the module downloads.
const mode = playMode();
const otherMode = mode === 'free' ? null : import('./play_modes.js');
// A failure to load it is told once main() awaits it.
otherMode?.catch(() => {});
// The counter and the modes are unfolded where they leave the picture room, and in the modes
// that need their controls.
$('beside').open = mode !== 'free' ||
    !matchMedia('(pointer: coarse), (max-width: 700px), (max-height: 500px)').matches;
const canvas = $('screen');
const wake = () => sound.wake();
// The testing face plays on coins and a lock of its own: never the player's.
const store = createCoinStore(testing ? TestingCoinKey : PlayerCoinKey);

let compiled = null;  // the module, compiled once
let host = null;      // the game host, once the module is compiled

const ownership = new Ownership(testing ? 'pokoran.testing.coins' : 'pokoran.coins', () => {
    // Another tab asks for the coins: they are written as they stand, and this run stops.
    if (host !== null) {
        host.save();
        host.stop();
    }
});
ownership.onLost(() => {
    if (host !== null && host.instance !== null) {
        host.stop();  // taken without waiting for this tab: nothing more is written
    }
    $('elsewhere').hidden = false;
    $('take-over').focus();
});

// 終了 on the pad asks first: a finger brushes it more easily than a key.
function confirmQuit() {
    return ask('ゲームを終了しますか? コインは 1 割減ります',
               'Quit the game? As Escape does, a tenth of the coins is taken and the rest kept.',
               [{value: 'quit', label: '終了する', english: 'Quit'},
                {value: 'play', label: '続ける', english: 'Keep playing'}])
        .then((choice) => choice === 'quit');
}

sound.restoreMuted();
connectMute(sound);
returnFocusAfterClicks();
if (mode === 'free') {
    showTestingNote($('testing-note'));
}
// The pad is there before the module arrives; a press before the game starts does nothing.
const labelPad = buildPad($('pad'), (name) => host !== null && host.instance !== null &&
                                              host.pressNamed(name), wake, confirmQuit);
keepPictureFitted();

async function main(compiling) {
    compiled = await compiling;
    if (mode !== 'free') {
        const {startRanked, startWatch} = await otherMode;
        // The pad presses keys in ranked play; the viewer takes none.
        const modeHost = mode === 'ranked'
            ? await startRanked(compiled, canvas, labelPad)
            : await startWatch(compiled, canvas, new URLSearchParams(location.search).get('watch'));
        if (mode === 'ranked') {
            host = modeHost;
        }
        if (modeHost !== null) {
            onPictureResized(() => modeHost.present());
        }
        return;
    }
    const problem = testingProblem();
    if (problem !== null) {
        $('loading').hidden = true;
        showMessage(problem.text, problem.detail);
        return;
    }
    host = new GameHost(compiled, canvas, {coins: store, sound: soundDevice}, showAnswer);
    onPictureResized(() => host.present());
    const pacer = new Pacer(host, () => !manual && !messageOpen());
    onMessageClosed(() => pacer.reset());
    listenToKeys(host, () => !host.ended && host.instance !== null && !messageOpen(), wake);
    connectFullScreen(host, wake);
    connectRankingLink(host);
    connectStatus(host, labelPad);
    saveOnLeaving(host);
    let machinePut = false;
    const start = () => {
        const beforeCreate = machinePut ? null : (instance) => putTestingMachine(instance, store);
        machinePut = true;
        return host.start({seed: testingSeed, beforeCreate});
    };
    connectEndPanel(host, start);
    $('take-over').addEventListener('click', async () => {
        await ownership.takeOver();
        $('elsewhere').hidden = true;
        await start();
    });
    const owner = await ownership.claim();
    if (owner) {
        await start();
    }
    $('loading').hidden = true;
    if (!owner) {
        $('elsewhere').hidden = false;
        $('take-over').focus();
    }
    pacer.run();
    // What the first picture does not need arrives after it.
    sound.load();
    findServingRanking();
    const counter = await import('./counter.js');
    counter.connectCounter(host, $('counter'), 'あなたのデータ (your play)');
    const exchange = await import('./file_exchange.js');
    exchange.connectFileExchange(host, store, start);
    // Once loaded, the page keeps a copy of itself for visits without a network.
    const offline = await import('./offline.js');
    offline.registerOfflineCopy();
}

// Runs the page once `compiling` gives the compiled module; resolves once the game has started.
export function start(compiling) {
    const ready = main(compiling);
    ready.catch((failure) => {
        $('loading').hidden = true;
        showMessage('ポコランを始められません', String(failure && failure.message || failure));
    });
    if (mode === 'free') {
        exposeTestingFace({ready, host: () => host, compiled: () => compiled, sound, canvas});
    }
    return ready;
}
