// The testing face, for tests and anyone's scripts: ?seed=N, &manual=1 and
// ?machine=COINS,SETTING,MODE in the address, and window.pokoran (docs/architecture.md).

import {checkCoinText, coinStore} from './coins.js';
import {runReplay, ModuleFailure, ScreenWidth, ScreenHeight} from './module.js';
import {messageOpen} from './messages.js';

const params = new URLSearchParams(location.search);

// Nothing ticks by itself: the tests tick.
export const manual = params.get('manual') === '1';

// The seed asked for, or null for the time of day.
export function testingSeed() {
    const seed = params.get('seed');
    if (seed === null) {
        return null;
    }
    if (!/^[0-9]+$/.test(seed) || Number(seed) > 4294967295) {
        throw new Error('seed must be a whole number from 0 to 4294967295, not ' + seed);
    }
    return Number(seed);
}

// ?machine=COINS,SETTING,MODE: the coin file of those values is stored before the start, as a
// replay's `machine` line gives it.
export function putTestingMachine(instance) {
    const machine = params.get('machine');
    if (machine === null) {
        return;
    }
    const values = machine.split(',');
    if (values.length !== 3 || values.some((value) => !/^-?[0-9]+$/.test(value))) {
        throw new Error('machine must be COINS,SETTING,MODE, not ' + machine);
    }
    const [coins, setting, mode] = values.map(Number);
    instance.call('coin_text_for', coins, setting, mode);
    const text = instance.answer();
    if (checkCoinText(instance, text).problem) {
        throw new Error('no valid coin file holds ' + machine);
    }
    coinStore.write(text);
}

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

// window.pokoran over `host` (a GameHost, once `ready` resolves), the compiled module and
// the sound.
export function exposeTestingFace({ready, host, compiled, sound, canvas}) {
    window.pokoran = {
        // Resolves once the game has started (its first message, if any, is showing).
        ready,
        // Presses a key named as replay scripts name it.
        key(name) {
            host().pressNamed(name);
        },
        // Runs `count` ticks at once (with ?manual=1 nothing else ticks).
        tick(count = 1) {
            const game = host();
            if (game === null || game.instance === null || messageOpen()) {
                throw new Error(game === null || game.instance === null ? 'the game has not started'
                                                                        : 'a message is open');
            }
            for (let i = 0; i < count && !game.ended; ++i) {
                game.runTick();
            }
            game.paint();
        },
        // The picture on screen as a PNG data URL.
        frame: () => canvas.toDataURL('image/png'),
        // The trace line of the last tick, as `pokoran-lab replay --trace` prints it.
        trace: () => host().trace(),
        // Runs a replay script in a fresh instance of the page's module: {trace, shots, warnings}.
        async replay(script, shotTicks = []) {
            await ready;
            const result = await runReplay(compiled(), String(script), shotTicks);
            return {trace: result.trace, shots: result.shots.map(pictureUrl),
                    warnings: result.warnings};
        },
        // Figures for scripts/measure-web and the tests: paced ticks run and the median of their
        // milliseconds with the drawing, the first frame's time from navigation, the sound.
        stats() {
            const first = performance.getEntriesByName('pokoran-first-frame')[0];
            const times = host() === null ? [] : host().tickTimes;
            return {
                ticks: times.length,
                medianTickMs: median(times),
                firstFrameMs: first ? first.startTime : null,
                clipsDecoded: sound.clips.filter(Boolean).length,
                clipsStarted: sound.started,
                sound: sound.context ? sound.context.state : 'waiting for a key or a touch',
            };
        },
        ModuleFailure,
    };
}
