// The coins in the browser: Coin.dat's exact text in localStorage under one key, and a coin
// file's bytes checked by the module's own reader.

import {Storage} from './tables.js';

export const CoinKey = 'pokoran.Coin.dat';
export const MaxCoinFileBytes = 65536;

// What the module imports as its coin store: read() the stored text or null, write(text) a
// Storage status.
export const coinStore = {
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
            return Storage.stored;
        } catch (error) {
            return error && error.name === 'QuotaExceededError' ? Storage.full : Storage.refused;
        }
    },
};

// A coin file's text (one character a byte) read as the desktop reads Coin.dat, by the module
// `instance`: {text, coins} for a valid file, written anew as the game writes it; else
// {problem, detail}, the box's text and the English reason.
export function checkCoinText(instance, bytes) {
    const given = new Uint8Array(Array.from(bytes, (c) => c.charCodeAt(0)));
    const pointer = instance.exports.pokoran_buffer(given.length);
    new Uint8Array(instance.exports.memory.buffer, pointer, given.length).set(given);
    const status = instance.call('coin_text_check');
    if (status !== 0) {
        const [problem, detail = ''] = instance.answer().split('\n');
        return {problem, detail: status === 1 ? 'a value is not a whole number.' : detail};
    }
    const [coins, setting, mode] = instance.answer().split(' ').map(Number);
    instance.call('coin_text_for', coins, setting, mode);
    return {text: instance.answer(), coins};
}
