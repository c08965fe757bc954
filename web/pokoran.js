// The page: the browser's host of the game's module, as the SDL window is the desktop's. It
// feeds the module keys and ticks, puts its frames on the canvas, plays its clips and keeps
// its coin file in localStorage. The testing face (window.pokoran) is described in
// docs/architecture.md.

import {compileModule, instantiate, runReplay, ModuleFailure, ScreenWidth, ScreenHeight}
    from './module.js';

const ModuleAddress = new URL('pokoran.wasm', import.meta.url);
// The coin file's text, as Coin.dat holds it, under one key.
const CoinKey = 'pokoran.Coin.dat';
const MutedKey = 'pokoran.muted';
// Frame ticks come every 1/60 s of the clock; ticks that draw nothing (the outcome draw) run
// back to back before them, as on the desktop, where only flips wait for the display.
const TickMilliseconds = 1000 / 60;
// After a stall, at most this many frame ticks are caught up; the rest of the time is dropped.
const MaxCatchUp = 3;
// Ticks that draw nothing, at most, before a frame: a guard, the draw takes a few.
const MaxQuietTicks = 10000;
const MaxCoinFileBytes = 65536;
// game_key and game_toggle answer these bits (web/module.cpp).
const Quit = 1;
const Toggled = 2;
const Failed = 4;
const Shift = 1;
const Alt = 2;
const Ctrl = 4;

const params = new URLSearchParams(location.search);
const manual = params.get('manual') === '1';

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const screen2d = canvas.getContext('2d', {alpha: false});

let compiled = null;  // the module, compiled once
let game = null;      // the instance running the game
let ended = false;    // quit: the end panel shows
let displayDown = false;  // a toggle stopped at its coin write: no tick until the next toggle
let focused = document.hasFocus();
let fullScreenWanted = false;
let lastRanking = '';

const coinStore = {
    read() {
        try {
            return localStorage.getItem(CoinKey);
        } catch (refused) {
            return null;
        }
    },
    write(text) {
        try {
            localStorage.setItem(CoinKey, text);
            return 0;
        } catch (error) {
            return error && error.name === 'QuotaExceededError' ? 2 : 1;
        }
    },
};

// Sound: the module's WAV clips through Web Audio.

const sound = {
    context: null,
    output: null,
    clips: [],
    muted: false,
    started: 0,  // clips started, for stats()

    // Decodes the clips; the context that plays them waits for the first key or touch.
    load(waves) {
        const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
        if (!Offline || !(window.AudioContext || window.webkitAudioContext)) {
            return;
        }
        const decoder = new Offline(1, 1, 22050);
        waves.forEach((wav, item) => {
            decoder.decodeAudioData(wav.buffer).then((clip) => {
                this.clips[item] = clip;
            }, () => {});
        });
    },
    available: () => Boolean(window.AudioContext || window.webkitAudioContext),
    // Browsers hold sound back until a key or a touch: the first one starts it.
    wake() {
        if (!this.available()) {
            return;
        }
        if (this.context === null) {
            const Context = window.AudioContext || window.webkitAudioContext;
            this.context = new Context();
            this.output = this.context.createGain();
            this.output.connect(this.context.destination);
            this.output.gain.value = this.muted ? 0 : 1;
        }
        if (this.context.state === 'suspended') {
            this.context.resume().catch(() => {});
        }
    },
    play(item) {
        const clip = this.clips[item];
        if (this.context === null || this.context.state !== 'running' || !clip) {
            return;
        }
        const source = this.context.createBufferSource();
        source.buffer = clip;
        source.connect(this.output);
        source.start();
        ++this.started;
    },
    setMuted(muted) {
        this.muted = muted;
        if (this.output) {
            this.output.gain.value = muted ? 0 : 1;
        }
        try {
            localStorage.setItem(MutedKey, muted ? '1' : '0');
        } catch (refused) {
            // The choice then lasts for this visit only.
        }
    },
};

const host = {
    coins: coinStore,
    sound: {open: () => sound.available(), play: (item) => sound.play(item)},
};

// Messages: the desktop's message box, in the page.

const dialog = $('message');
let afterMessage = [];

function showMessage(text, detail = '') {
    $('message-text').textContent = text;
    $('message-detail').textContent = detail;
    if (!dialog.open) {
        dialog.showModal();
    }
    return new Promise((resolve) => afterMessage.push(resolve));
}

dialog.addEventListener('close', () => {
    const waiting = afterMessage;
    afterMessage = [];
    waiting.forEach((resolve) => resolve());
    resetPacing();
});

// The module's answer for a coin-file error: the box's text, then its English line.
function showModuleMessage() {
    const [text, detail = ''] = game.answer().split('\n');
    return showMessage(text, detail);
}

let frameDirty = false;
let firstFrameShown = false;

function paint() {
    if (!frameDirty || game === null) {
        return;
    }
    frameDirty = false;
    const pointer = game.call('game_frame');
    const pixels = new Uint8ClampedArray(game.exports.memory.buffer, pointer,
                                         ScreenWidth * ScreenHeight * 4);
    screen2d.putImageData(new ImageData(pixels, ScreenWidth, ScreenHeight), 0, 0);
    if (!firstFrameShown) {
        firstFrameShown = true;
        performance.mark('pokoran-first-frame');
    }
    showRankingLink();
}

// The largest whole enlargement that fits; a phone's narrow screen is filled across instead.
function fitPicture() {
    const others = [$('pad'), $('bar'), $('keys')]
        .reduce((height, element) => height + element.getBoundingClientRect().height, 0);
    const width = document.documentElement.clientWidth;
    const height = Math.max(window.innerHeight - others, ScreenHeight / 2);
    const whole = Math.floor(Math.min(width / ScreenWidth, height / ScreenHeight));
    const scale = whole >= 2 ? whole : Math.min(width / ScreenWidth, height / ScreenHeight);
    canvas.style.width = Math.floor(ScreenWidth * scale) + 'px';
    canvas.style.height = Math.floor(ScreenHeight * scale) + 'px';
}

// While the password screen shows: the ranking form with COIN and PASS filled in.
function showRankingLink() {
    game.call('game_password');
    const answer = game.exports.pokoran_answer_length() > 0 ? game.answer() : '';
    if (answer === lastRanking) {
        return;
    }
    lastRanking = answer;
    const link = $('ranking');
    if (answer === '') {
        link.hidden = true;
        return;
    }
    const [address, coins, pass] = answer.split('\n');
    try {
        const form = new URL(address);
        form.searchParams.set('coin', coins);
        form.searchParams.set('pass', pass);
        form.hash = 'entry';
        link.href = form.href;
        link.hidden = false;
    } catch (notAnAddress) {
        link.hidden = true;
    }
}

const tickTimes = [];  // milliseconds of each paced tick with its drawing, for stats()

// One tick; true when it drew a frame.
function runTick() {
    const result = game.call('game_tick');
    const played = (result & 255) - 1;
    if (played >= 0) {
        sound.play(played);
    }
    if (result & 256) {
        frameDirty = true;
        return true;
    }
    return false;
}

// One tick that draws, after the ticks before it that draw nothing.
function runFrameTick() {
    const started = performance.now();
    for (let i = 0; i < MaxQuietTicks && !runTick(); ++i) {
    }
    paint();
    tickTimes.push(performance.now() - started);
    if (tickTimes.length > 100000) {
        tickTimes.splice(0, 50000);
    }
}

// The game is frozen while the page is hidden or not focused, as the desktop's while the
// window is not the active one, and while a message, the end panel or a failed toggle holds.
function ticking() {
    return game !== null && !ended && !displayDown && !manual && !dialog.open &&
           !document.hidden && focused;
}

let pacingStart = null;  // performance.now() of the first tick since the game last resumed
let pacedTicks = 0;

function resetPacing() {
    pacingStart = null;
}

function animate(now) {
    requestAnimationFrame(animate);
    if (!ticking()) {
        resetPacing();
        return;
    }
    if (pacingStart === null) {
        pacingStart = now;
        pacedTicks = 0;
    }
    let due = Math.floor((now - pacingStart) / TickMilliseconds) + 1 - pacedTicks;
    if (due > MaxCatchUp) {
        pacedTicks += due - MaxCatchUp;
        due = MaxCatchUp;
    }
    for (; due > 0 && ticking(); --due) {
        runFrameTick();
        ++pacedTicks;
    }
}

// Virtual-key codes of the browser's keys, as the desktop's key map gives them.
const KeyCodes = {
    Space: 32, Enter: 13, NumpadEnter: 13, Escape: 27, Backspace: 8, Tab: 9,
    ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40,
    ShiftLeft: 16, ShiftRight: 16, ControlLeft: 17, ControlRight: 17, AltLeft: 18, AltRight: 18,
    Pause: 19, CapsLock: 20, PageUp: 33, PageDown: 34, End: 35, Home: 36, PrintScreen: 44,
    Insert: 45, Delete: 46, MetaLeft: 91, MetaRight: 92, ContextMenu: 93,
    Numpad0: 96, NumpadMultiply: 106,
};

function virtualKey(event) {
    const code = event.code;
    if (code in KeyCodes) {
        return KeyCodes[code];
    }
    let match = /^Key([A-Z])$/.exec(code);
    if (match) {
        return match[1].charCodeAt(0);
    }
    if ((match = /^Digit([0-9])$/.exec(code))) {
        return 48 + Number(match[1]);
    }
    if ((match = /^Numpad([1-9])$/.exec(code))) {
        return 0x60 + Number(match[1]);
    }
    if ((match = /^F([0-9]+)$/.exec(code)) && Number(match[1]) >= 1 && Number(match[1]) <= 24) {
        return 111 + Number(match[1]);
    }
    return null;
}

// The keys the game answers: the browser must not scroll, open its help or search on them.
function gameKey(code, shift) {
    return code === 32 || code === 13 || code === 27 || code === 112 ||
           (code >= 37 && code <= 40) || (code === 113 && (shift & Alt) !== 0);
}

// A key press for the game, as the desktop's key handler takes it.
function press(code, shift) {
    if (game === null || ended) {
        return;
    }
    const result = game.call('game_key', code, shift);
    if (result & Quit) {
        finish(result & Failed);
        return;
    }
    if (result & Toggled) {
        afterToggle(result, true);
    } else if (result & Failed) {
        showModuleMessage();
    }
}

window.addEventListener('keydown', (event) => {
    if (game === null || ended || dialog.open) {
        return;
    }
    const code = virtualKey(event);
    if (code === null) {
        return;
    }
    const shift = (event.shiftKey ? Shift : 0) | (event.altKey ? Alt : 0) |
                  (event.ctrlKey ? Ctrl : 0);
    if (gameKey(code, shift)) {
        event.preventDefault();
    }
    sound.wake();
    press(code, shift);
});

for (const button of document.querySelectorAll('#pad button')) {
    button.addEventListener('pointerdown', (event) => {
        // No focus and no synthesised click: one press for one touch.
        event.preventDefault();
        sound.wake();
        button.classList.add('held');
        pressNamed(button.dataset.key);
    });
    const release = () => button.classList.remove('held');
    button.addEventListener('pointerup', release);
    button.addEventListener('pointerleave', release);
    button.addEventListener('contextmenu', (event) => event.preventDefault());
}

// A key named as replay scripts name it: "space", "right+ctrl+shift".
function pressNamed(name) {
    if (game === null) {
        throw new Error('the game has not started');
    }
    game.give(String(name));
    const key = game.call('key_from_name');
    if (key < 0) {
        throw new Error(game.answer());
    }
    press(key & 0xFFFF, key >>> 16);
}

// The display mode: the full-screen button in the place of Alt+F2.

// The game has toggled its display mode (writing its coins): the page follows.
function afterToggle(result, fromKey) {
    if (result & Failed) {
        displayDown = true;
        showModuleMessage();
        return;
    }
    displayDown = false;
    fullScreenWanted = !fullScreenWanted;
    setPageFullScreen(fullScreenWanted);
    if (fromKey) {
        resetPacing();
    }
}

function setPageFullScreen(on) {
    const element = document.documentElement;
    if (on && !document.fullscreenElement && element.requestFullscreen) {
        element.requestFullscreen().catch(() => {
            fullScreenWanted = Boolean(document.fullscreenElement);
        });
    } else if (!on && document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
    }
}

$('full-screen').addEventListener('click', () => {
    sound.wake();
    if (game === null || ended) {
        return;
    }
    afterToggle(game.call('game_toggle'), false);
});

// The browser left full screen by itself (Escape, a gesture): that is a toggle too.
document.addEventListener('fullscreenchange', () => {
    const now = Boolean(document.fullscreenElement);
    if (now !== fullScreenWanted && game !== null && !ended) {
        fullScreenWanted = now;
        const result = game.call('game_toggle');
        if (result & Failed) {
            displayDown = true;
            showModuleMessage();
        } else {
            displayDown = false;
        }
    }
    fitPicture();
});

// Leaving: the coins are written as the desktop writes them when its session ends.

function save() {
    if (game !== null && !ended && (game.call('game_save') & Failed)) {
        showModuleMessage();
    }
}

document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
        save();
    }
    resetPacing();
});
window.addEventListener('pagehide', save);
window.addEventListener('blur', () => {
    focused = false;
});
window.addEventListener('focus', () => {
    focused = true;
    resetPacing();
});

function finish(writeFailed) {
    ended = true;
    const coins = game.call('game_coins');
    $('ended-coins').textContent = writeFailed
        ? 'コインを保存できませんでした (the coins could not be saved)'
        : `コイン ${coins} 枚を保存しました (${coins} coins kept)`;
    $('ranking').hidden = true;
    lastRanking = '';
    $('ended').hidden = false;
    $('again').focus();
    if (writeFailed) {
        showModuleMessage();
    }
}

$('again').addEventListener('click', () => {
    startGame();
});

// Coin.dat to and from the desktop.

$('download').addEventListener('click', () => {
    save();
    const text = coinStore.read();
    if (text === null) {
        showMessage('まだコインがありません', 'No coins are stored yet.');
        return;
    }
    const address = URL.createObjectURL(new Blob([text], {type: 'application/octet-stream'}));
    const link = document.createElement('a');
    link.href = address;
    link.download = 'Coin.dat';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(address), 10000);
});

$('load').addEventListener('click', () => $('load-file').click());

$('load-file').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (!file) {
        return;
    }
    if (file.size > MaxCoinFileBytes) {
        showMessage('コインのファイルではありません',
                    `${file.name} is larger than a coin file can be; nothing was changed.`);
        return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    // Byte for byte, as the desktop reads it.
    const text = Array.from(bytes, (byte) => String.fromCharCode(byte)).join('');
    const result = loadCoinText(text);
    if (result.problem) {
        showMessage(result.problem, `${file.name}: ${result.detail} Nothing was changed.`);
        return;
    }
    if (coinStore.write(result.text) !== 0) {
        showMessage('ファイルへのアクセスが拒否されました.',
                    'The browser refuses this page its storage; nothing was changed.');
        return;
    }
    await startGame();
    showMessage(`Coin.dat を読み込みました: コイン ${result.coins} 枚`,
                `Coin.dat loaded: ${result.coins} coins.`);
});

// A coin file's bytes (one character a byte) read as the desktop reads Coin.dat: {text,
// coins} for a valid file, written anew as the game writes it; else {problem, detail}.
function loadCoinText(bytes) {
    const checker = game;
    const given = new Uint8Array(Array.from(bytes, (c) => c.charCodeAt(0)));
    const pointer = checker.exports.pokoran_buffer(given.length);
    new Uint8Array(checker.exports.memory.buffer, pointer, given.length).set(given);
    const status = checker.call('coin_text_check');
    if (status === 1) {
        return {problem: checker.answer(), detail: 'a value is not a whole number.'};
    }
    if (status === 2) {
        return {problem: 'このファイルのコインは使えません',
                detail: 'its check value does not match (another build wrote it, or it was edited).'};
    }
    const [coins, setting, mode] = checker.answer().split(' ').map(Number);
    checker.call('coin_text_for', coins, setting, mode);
    return {text: checker.answer(), coins};
}

function showMuted() {
    const button = $('mute');
    button.firstChild.textContent = sound.muted ? '音 OFF' : '音 ON';
    button.setAttribute('aria-pressed', String(sound.muted));
}

$('mute').addEventListener('click', () => {
    sound.wake();
    sound.setMuted(!sound.muted);
    showMuted();
});

// The testing face's seed, or the universal time of day as on the desktop.
function createGame() {
    const seed = params.get('seed');
    if (seed !== null) {
        if (!/^[0-9]+$/.test(seed) || Number(seed) > 4294967295) {
            throw new Error('seed must be a whole number from 0 to 4294967295, not ' + seed);
        }
        return game.call('game_create', Number(seed));
    }
    const now = new Date();
    return game.call('game_create_at', now.getUTCHours(), now.getUTCMinutes(),
                     now.getUTCSeconds(), now.getUTCMilliseconds());
}

// ?machine=COINS,SETTING,MODE: the coin file of those values, as a replay's `machine` line.
function putTestingMachine() {
    const machine = params.get('machine');
    if (machine === null) {
        return;
    }
    const values = machine.split(',');
    if (values.length !== 3 || values.some((value) => !/^-?[0-9]+$/.test(value))) {
        throw new Error('machine must be COINS,SETTING,MODE, not ' + machine);
    }
    const [coins, setting, mode] = values.map(Number);
    game.call('coin_text_for', coins, setting, mode);
    const text = game.answer();
    if (loadCoinText(text).problem) {
        throw new Error('no valid coin file holds ' + machine);
    }
    coinStore.write(text);
}

let machinePut = false;

async function startGame() {
    ended = false;
    displayDown = false;
    firstFrameShown = false;
    lastRanking = '';
    $('ranking').hidden = true;
    $('ended').hidden = true;
    game = await instantiate(compiled, host);
    if (!machinePut) {
        machinePut = true;
        putTestingMachine();
    }
    screen2d.fillStyle = '#000';
    screen2d.fillRect(0, 0, ScreenWidth, ScreenHeight);
    resetPacing();
    if (createGame() !== 0) {
        // A first visit, or coins the browser would not give: the box, then a new machine.
        showModuleMessage();
    }
}

async function main() {
    try {
        sound.muted = localStorage.getItem(MutedKey) === '1';
    } catch (refused) {
        sound.muted = false;
    }
    showMuted();
    new ResizeObserver(fitPicture).observe(document.body);
    fitPicture();
    compiled = await compileModule(ModuleAddress);
    await startGame();
    $('loading').hidden = true;
    animate(performance.now());
    const waves = [];
    for (let item = 0; item < game.call('wave_count'); ++item) {
        const pointer = game.call('wave_bytes', item);
        const length = game.call('wave_length', item);
        waves.push(new Uint8Array(game.exports.memory.buffer, pointer, length).slice());
    }
    sound.load(waves);
    registerOfflineCopy();
}

// Once loaded, the page keeps a copy of itself for visits without a network.
function registerOfflineCopy() {
    if ('serviceWorker' in navigator && window.isSecureContext) {
        navigator.serviceWorker.register('sw.js').catch(() => {});
    }
}

// The testing face.

function pictureUrl(rgba) {
    if (rgba === null) {
        return null;
    }
    const sheet = document.createElement('canvas');
    sheet.width = ScreenWidth;
    sheet.height = ScreenHeight;
    sheet.getContext('2d').putImageData(new ImageData(rgba, ScreenWidth, ScreenHeight), 0, 0);
    return sheet.toDataURL('image/png');
}

function median(values) {
    if (values.length === 0) {
        return null;
    }
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

const ready = main();
ready.catch((failure) => {
    $('loading').hidden = true;
    showMessage('ポコランを始められません', String(failure && failure.message || failure));
});

window.pokoran = {
    // Resolves once the game has started (its first message, if any, is showing).
    ready,
    // Presses a key named as replay scripts name it.
    key(name) {
        pressNamed(name);
    },
    // Runs `count` ticks at once (with ?manual=1 nothing else ticks).
    tick(count = 1) {
        if (game === null || dialog.open) {
            throw new Error(game === null ? 'the game has not started' : 'a message is open');
        }
        for (let i = 0; i < count && !ended; ++i) {
            runTick();
        }
        paint();
    },
    // The picture on screen as a PNG data URL.
    frame: () => canvas.toDataURL('image/png'),
    // The trace line of the last tick, as `pokoran-lab replay --trace` prints it.
    trace() {
        game.call('game_trace');
        return game.answer();
    },
    // Runs a replay script in a fresh instance of the page's module: {trace, shots, warnings}.
    async replay(script, shotTicks = []) {
        await ready;
        const result = await runReplay(compiled, String(script), shotTicks);
        return {trace: result.trace, shots: result.shots.map(pictureUrl), warnings: result.warnings};
    },
    // Figures for scripts/measure-web and the tests: paced ticks run and the median of their
    // milliseconds with the drawing, the first frame's time from navigation, the sound.
    stats() {
        const first = performance.getEntriesByName('pokoran-first-frame')[0];
        return {
            ticks: tickTimes.length,
            medianTickMs: median(tickTimes),
            firstFrameMs: first ? first.startTime : null,
            clipsDecoded: sound.clips.filter(Boolean).length,
            clipsStarted: sound.started,
            sound: sound.context ? sound.context.state : 'waiting for a key or a touch',
        };
    },
    ModuleFailure,
};
