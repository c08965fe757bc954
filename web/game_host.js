// The game in the page: the WebAssembly module's instances (compiled once by pokoran.js; one
// instance for each run and each replay, the page supplying what it imports, as
// web/browser_imports.h declares: the stored coin text and the sound), the game host that runs
// one game on an instance as the SDL window runs the desktop's, and the pacing that drives it.
// One file, as the first frame needs all three: a request fewer on a slow network.

import {KeyModifierFactor, Result, Storage, Tick} from './tables.js';

export const ScreenWidth = 320;
export const ScreenHeight = 240;
const FrameBytes = ScreenWidth * ScreenHeight * 4;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// A failure inside the module: the reason it gave before trapping.
export class ModuleFailure extends Error {}

// What a module without the page's coins and sound gets: no stored coins, no sound device.
const silentHost = {
    coins: {read: () => Storage.nothing, write: () => Storage.stored},
    sound: {open: () => false, play: () => {}},
};

// One instance with its exports wrapped. `host.coins.read()` answers the stored text, or
// Storage.nothing or Storage.readRefused (tables.js), `host.coins.write(text)` a Storage status;
// `host.sound.open()` whether sound can play, `host.sound.play(item)` starts a clip.
export async function instantiate(module, host = silentHost) {
    let exports = null;
    let failure = null;
    const bytes = (pointer, length) => new Uint8Array(exports.memory.buffer, pointer, length);
    const text = (pointer, length) => decoder.decode(bytes(pointer, length));
    let coinText = null;
    const imports = {
        pokoran: {
            coins_length() {
                const stored = host.coins.read();
                coinText = typeof stored === 'string' ? encoder.encode(stored) : null;
                return coinText === null ? stored : coinText.length;
            },
            coins_read(to) {
                bytes(to, coinText.length).set(coinText);
            },
            coins_write: (pointer, length) => host.coins.write(text(pointer, length)),
            sound_open: () => (host.sound.open() ? 1 : 0),
            sound_play: (item) => host.sound.play(item),
            fail(pointer, length) {
                failure = text(pointer, length);
            },
        },
        // The C library's few calls to the system: no environment, standard output and error
        // to the console, no files.
        wasi_snapshot_preview1: {
            environ_sizes_get(count, size) {
                const view = new DataView(exports.memory.buffer);
                view.setUint32(count, 0, true);
                view.setUint32(size, 0, true);
                return 0;
            },
            environ_get: () => 0,
            fd_write(fd, iovs, iovsLength, written) {
                const view = new DataView(exports.memory.buffer);
                let total = 0;
                let line = '';
                for (let i = 0; i < iovsLength; ++i) {
                    const pointer = view.getUint32(iovs + 8 * i, true);
                    const length = view.getUint32(iovs + 8 * i + 4, true);
                    line += text(pointer, length);
                    total += length;
                }
                view.setUint32(written, total, true);
                if (line.trim() !== '') {
                    console.warn('pokoran:', line.trimEnd());
                }
                return 0;
            },
            fd_close: () => 0,
            fd_seek: () => 70,  // ESPIPE: nothing here can seek
            proc_exit(code) {
                throw new ModuleFailure('the module ended with status ' + code);
            },
        },
    };
    const instance = await WebAssembly.instantiate(module, imports);
    exports = instance.exports;
    exports._initialize();

    // Calls `name`, turning a trap into a ModuleFailure with the module's reason.
    const call = (name, ...args) => {
        try {
            return exports[name](...args);
        } catch (error) {
            if (failure !== null) {
                throw new ModuleFailure(failure);
            }
            throw error;
        }
    };
    const give = (value) => {
        const encoded = encoder.encode(value);
        bytes(exports.pokoran_buffer(encoded.length), encoded.length).set(encoded);
    };
    const answer = () => text(exports.pokoran_answer(), exports.pokoran_answer_length());
    // A copy of 320 x 240 RGBA bytes at `pointer`, or null for none.
    const picture = (pointer) =>
        pointer === 0 ? null : new Uint8ClampedArray(exports.memory.buffer, pointer, FrameBytes).slice();

    return {call, give, answer, picture, exports};
}

// Runs replay script `script` in a fresh instance, as `pokoran-lab replay SCRIPT --trace
// --shot T ...` does: {trace, shots, warnings}, shots holding 320 x 240 RGBA pictures (null
// for a tick the run never reached).
export async function runReplay(module, script, shotTicks) {
    const replay = await instantiate(module);
    for (const tick of shotTicks) {
        if (!Number.isInteger(tick) || tick < 1 || tick > 2147483647) {
            throw new RangeError('a shot tick must be a whole number from 1 to 2147483647, not ' + tick);
        }
        replay.call('replay_shot_at', tick);
    }
    replay.give(script);
    replay.call('replay_run');
    replay.call('replay_trace');
    const trace = replay.answer();
    replay.call('replay_warnings');
    const warnings = replay.answer();
    const shots = shotTicks.map((tick, index) => replay.picture(replay.call('replay_shot', index)));
    return {trace, shots, warnings};
}

// The game host: one run of the game in an instance of the module, as one run of the desktop
// program in its window. It takes keys and ticks, draws the frames it is told of on the canvas,
// plays the clips and writes the coins; what drives it (the pacing, the keys, the page's
// buttons, the testing face) lives elsewhere and calls it.

// Ticks that draw nothing, at most, before a frame: a guard, the outcome draw takes a few.
const MaxQuietTicks = 10000;

export class GameHost {
    // `compiled` the module; `canvas` the screen; `imports` the module's {coins, sound};
    // `say(answer)` shows a module's message "TEXT\nENGLISH" and resolves when it is closed.
    constructor(compiled, canvas, imports, say) {
        this.compiled = compiled;
        this.canvas = canvas;
        this.screen2d = canvas.getContext('2d', {alpha: false});
        // The picture at its own 320 x 240, enlarged onto the canvas by whole pixels.
        this.picture = document.createElement('canvas');
        this.picture.width = ScreenWidth;
        this.picture.height = ScreenHeight;
        this.picture2d = this.picture.getContext('2d', {alpha: false});
        this.imports = imports;
        this.say = say;
        this.instance = null;
        this.ended = false;        // quit: the coins are written, nothing more runs
        this.displayDown = false;  // a toggle stopped at its coin write: no tick until the next
        this.fullScreen = false;   // the display mode the game was last switched to
        this.frameDirty = false;
        this.firstFrameShown = false;
        this.tickTimes = [];       // milliseconds of each frame tick with its drawing
        this.framesPainted = 0;
        this.listeners = {frame: [], ended: [], toggled: [], started: [], stopped: [], key: [],
                          ticked: []};
    }

    // `kind` 'key' ({code, shift}, before the game takes it), 'ticked' (the ticks run, after
    // each), 'frame' (after a frame is drawn), 'ended' ({coins, writeFailed}), 'toggled'
    // (the full-screen wish, true or false), 'started' (a new run), 'stopped' (stop()).
    on(kind, listener) {
        this.listeners[kind].push(listener);
    }

    emit(kind, value) {
        this.listeners[kind].forEach((listener) => listener(value));
    }

    // A new run: a fresh instance, then start-up with `seed`, or with the universal time of
    // day as on the desktop when it is null. `beforeCreate(instance)` runs first. Resolves
    // once started, with a coin-file message (a first visit) showing if there was one.
    async start({seed = null, beforeCreate = null} = {}) {
        this.ended = false;
        this.displayDown = false;
        this.firstFrameShown = false;
        this.instance = await instantiate(this.compiled, this.imports);
        if (beforeCreate) {
            beforeCreate(this.instance);
        }
        this.picture2d.fillStyle = '#000';
        this.picture2d.fillRect(0, 0, ScreenWidth, ScreenHeight);
        this.present();
        let created;
        if (seed !== null) {
            created = this.instance.call('game_create', seed);
        } else {
            const now = new Date();
            created = this.instance.call('game_create_at', now.getUTCHours(), now.getUTCMinutes(),
                                         now.getUTCSeconds(), now.getUTCMilliseconds());
        }
        this.emit('started');
        if (created !== 0) {
            // A first visit, or coins the browser would not give: the box, then a new machine.
            this.say(this.instance.answer());
        }
    }

    // Whether ticks may run as far as the game is concerned.
    running() {
        return this.instance !== null && !this.ended && !this.displayDown;
    }

    // One tick; true when it drew a frame.
    runTick() {
        const result = this.instance.call('game_tick');
        if (this.listeners.ticked.length > 0) {
            this.emit('ticked', this.instance.call('game_ticks'));
        }
        const played = (result & Tick.itemMask) - 1;
        if (played >= 0) {
            this.imports.sound.play(played);
        }
        if (result & Tick.saveFailed) {
            this.say(this.instance.answer());
        }
        if (result & Tick.drew) {
            // A frame equal to the one on the canvas is not put there again.
            if (result & Tick.changed) {
                this.frameDirty = true;
            }
            return true;
        }
        return false;
    }

    // One tick that draws, after the ticks before it that draw nothing, then the drawing.
    frameTick() {
        const started = performance.now();
        for (let i = 0; i < MaxQuietTicks && !this.runTick(); ++i) {
        }
        this.paint();
        this.tickTimes.push(performance.now() - started);
        if (this.tickTimes.length > 100000) {
            this.tickTimes.splice(0, 50000);
        }
    }

    // Puts the last frame drawn on the canvas.
    paint() {
        if (!this.frameDirty || this.instance === null) {
            return;
        }
        this.frameDirty = false;
        const pointer = this.instance.call('game_frame');
        const pixels = new Uint8ClampedArray(this.instance.exports.memory.buffer, pointer,
                                             ScreenWidth * ScreenHeight * 4);
        this.picture2d.putImageData(new ImageData(pixels, ScreenWidth, ScreenHeight), 0, 0);
        this.present();
        ++this.framesPainted;
        if (!this.firstFrameShown) {
            this.firstFrameShown = true;
            performance.mark('pokoran-first-frame');
        }
        this.emit('frame');
    }

    // The picture onto the canvas at the canvas's size (a whole multiple of 320 x 240), each
    // game pixel a square of canvas pixels.
    present() {
        this.screen2d.imageSmoothingEnabled = false;
        this.screen2d.drawImage(this.picture, 0, 0, this.canvas.width, this.canvas.height);
    }

    // A key press with its virtual-key code and modifier bits, as the desktop's key handler
    // takes it.
    press(code, shift) {
        if (this.instance === null || this.ended) {
            return;
        }
        this.emit('key', {code, shift});
        const result = this.instance.call('game_key', code, shift);
        if (result & Result.quit) {
            this.finish((result & Result.failed) !== 0);
            return;
        }
        if (result & Result.toggled) {
            this.afterToggle(result);
        } else if (result & Result.failed) {
            this.say(this.instance.answer());
        }
    }

    // A key named as replay scripts name it: "space", "right+ctrl+shift".
    pressNamed(name) {
        if (this.instance === null) {
            throw new Error('the game has not started');
        }
        this.instance.give(String(name));
        const key = this.instance.call('key_from_name');
        if (key < 0) {
            throw new Error(this.instance.answer());
        }
        this.press(key % KeyModifierFactor, Math.floor(key / KeyModifierFactor));
    }

    // The display-mode switch asked by the page (its full-screen button), which writes the
    // coins first as Alt+F2 does.
    toggle() {
        if (this.instance === null || this.ended) {
            return;
        }
        this.afterToggle(this.instance.call('game_toggle'));
    }

    // The browser left or entered full screen by itself: the game switches too, and the page
    // follows nothing.
    browserSwitched(fullScreen) {
        if (fullScreen === this.fullScreen || this.instance === null || this.ended) {
            return;
        }
        this.fullScreen = fullScreen;
        const result = this.instance.call('game_toggle');
        this.displayDown = (result & Result.failed) !== 0;
        if (this.displayDown) {
            this.say(this.instance.answer());
        }
    }

    afterToggle(result) {
        if (result & Result.failed) {
            this.displayDown = true;
            this.say(this.instance.answer());
            return;
        }
        this.displayDown = false;
        this.fullScreen = !this.fullScreen;
        this.emit('toggled', this.fullScreen);
    }

    // The coins owed written as they stand, as when the desktop's session ends under it.
    save() {
        if (this.instance !== null && !this.ended &&
            (this.instance.call('game_save') & Result.failed)) {
            this.say(this.instance.answer());
        }
    }

    finish(writeFailed) {
        this.ended = true;
        const coins = this.instance.call('game_coins');
        this.emit('ended', {coins, writeFailed});
        if (writeFailed) {
            this.say(this.instance.answer());
        }
    }

    // This run stops where it stands, writing nothing: another tab has the coins now (it asked
    // for them after this one saved, or took them).
    stop() {
        this.instance = null;
        this.emit('stopped');
    }

    coins() {
        return this.instance === null ? null : this.instance.call('game_coins');
    }

    // While the password screen shows: {address, coins, pass}; else null.
    password() {
        if (this.instance === null) {
            return null;
        }
        this.instance.call('game_password');
        if (this.instance.exports.pokoran_answer_length() === 0) {
            return null;
        }
        const [address, coins, pass] = this.instance.answer().split('\n');
        return {address, coins, pass};
    }

    // What the screen shows, for words and labels: {screen: 'play' | 'menu' | 'password',
    // coins, win, row, help (menu), passCoins, pass (password)}; null before a run.
    status() {
        if (this.instance === null) {
            return null;
        }
        this.instance.call('game_status');
        const [screen, coins, win, a = '', b = ''] = this.instance.answer().split('\n');
        const status = {screen, coins: Number(coins), win: Number(win)};
        if (screen === 'menu') {
            Object.assign(status, {row: a, help: b});
        } else if (screen === 'password') {
            Object.assign(status, {passCoins: Number(a), pass: b});
        }
        return status;
    }

    // The trace line of the last tick, as `pokoran-lab replay --trace` prints it.
    trace() {
        this.instance.call('game_trace');
        return this.instance.answer();
    }
}

// Pacing: frame ticks exactly 60 times a second by the clock; requestAnimationFrame only wakes
// the page, so any display rate gives the same game. Ticks that draw nothing (the outcome
// draw) run back to back before them, as on the desktop, where only flips wait.

const TickMilliseconds = 1000 / 60;
// After a stall, at most this many frame ticks are caught up; the rest of the time is dropped.
const MaxCatchUp = 3;

export class Pacer {
    // Drives `host` (a GameHost) while `allowed()` and the host's own state let it. The game is
    // frozen while the page is hidden or not focused, as the desktop's while its window is not
    // the active one.
    constructor(host, allowed) {
        this.host = host;
        this.allowed = allowed;
        this.focused = document.hasFocus();
        this.start = null;  // performance.now() of the first tick since the game last resumed
        this.ticks = 0;
        this.frame = this.frame.bind(this);
        window.addEventListener('blur', () => {
            this.focused = false;
        });
        window.addEventListener('focus', () => {
            this.focused = true;
            this.reset();
        });
        document.addEventListener('visibilitychange', () => this.reset());
        host.on('toggled', () => this.reset());
        host.on('started', () => this.reset());
    }

    ticking() {
        return this.host.running() && this.allowed() && !document.hidden && this.focused;
    }

    // The next tick is due one period from now: after a pause nothing is caught up.
    reset() {
        this.start = null;
    }

    // Starts the clock with a tick now, so the first picture waits for no display refresh.
    run() {
        this.frame(performance.now());
    }

    frame(now) {
        requestAnimationFrame(this.frame);
        if (!this.ticking()) {
            this.reset();
            return;
        }
        if (this.start === null) {
            this.start = now;
            this.ticks = 0;
        }
        let due = Math.floor((now - this.start) / TickMilliseconds) + 1 - this.ticks;
        if (due > MaxCatchUp) {
            this.ticks += due - MaxCatchUp;
            due = MaxCatchUp;
        }
        for (; due > 0 && this.ticking(); --due) {
            this.host.frameTick();
            ++this.ticks;
        }
    }
}
