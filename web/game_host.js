// The game host: one run of the game in an instance of the module, as one run of the desktop
// program in its window. It takes keys and ticks, draws the frames it is told of on the canvas,
// plays the clips and writes the coins; what drives it (the pacing, the keys, the page's
// buttons, the testing face) lives elsewhere and calls it.

import {instantiate, ScreenWidth, ScreenHeight} from './module.js';
import {KeyModifierFactor, Result, Tick} from './tables.js';

// Ticks that draw nothing, at most, before a frame: a guard, the outcome draw takes a few.
const MaxQuietTicks = 10000;

export class GameHost {
    // `compiled` the module; `canvas` the screen; `imports` the module's {coins, sound};
    // `say(answer)` shows a module's message "TEXT\nENGLISH" and resolves when it is closed.
    constructor(compiled, canvas, imports, say) {
        this.compiled = compiled;
        this.canvas = canvas;
        this.screen2d = canvas.getContext('2d', {alpha: false});
        this.imports = imports;
        this.say = say;
        this.instance = null;
        this.ended = false;        // quit: the coins are written, nothing more runs
        this.displayDown = false;  // a toggle stopped at its coin write: no tick until the next
        this.fullScreen = false;   // the display mode the game was last switched to
        this.frameDirty = false;
        this.firstFrameShown = false;
        this.tickTimes = [];       // milliseconds of each frame tick with its drawing
        this.listeners = {frame: [], ended: [], toggled: [], started: []};
    }

    // `kind` 'frame' (after a frame is drawn), 'ended' ({coins, writeFailed}), 'toggled'
    // (the full-screen wish, true or false), 'started' (a new run).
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
        this.screen2d.fillStyle = '#000';
        this.screen2d.fillRect(0, 0, ScreenWidth, ScreenHeight);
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
        const played = (result & Tick.itemMask) - 1;
        if (played >= 0) {
            this.imports.sound.play(played);
        }
        if (result & Tick.drew) {
            this.frameDirty = true;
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
        this.screen2d.putImageData(new ImageData(pixels, ScreenWidth, ScreenHeight), 0, 0);
        if (!this.firstFrameShown) {
            this.firstFrameShown = true;
            performance.mark('pokoran-first-frame');
        }
        this.emit('frame');
    }

    // A key press with its virtual-key code and modifier bits, as the desktop's key handler
    // takes it.
    press(code, shift) {
        if (this.instance === null || this.ended) {
            return;
        }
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

    // The trace line of the last tick, as `pokoran-lab replay --trace` prints it.
    trace() {
        this.instance.call('game_trace');
        return this.instance.answer();
    }

    // The module's clips, whole WAV files.
    waves() {
        const waves = [];
        for (let item = 0; item < this.instance.call('wave_count'); ++item) {
            const pointer = this.instance.call('wave_bytes', item);
            const length = this.instance.call('wave_length', item);
            waves.push(new Uint8Array(this.instance.exports.memory.buffer, pointer, length).slice());
        }
        return waves;
    }
}
