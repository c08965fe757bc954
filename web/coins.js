// The coins in the browser: Coin.dat's exact text in localStorage under one key, a coin file's
// bytes checked by the module's own reader, and the one tab that owns them.

import {CoinText, Storage} from './tables.js';

// The player's coins; the testing face keeps its own under another key, never this one.
export const PlayerCoinKey = 'pokoran.Coin.dat';
export const TestingCoinKey = 'pokoran.testing.Coin.dat';
export const MaxCoinFileBytes = 65536;

// A coin store over `key`, as the module imports it: read() the stored text, or
// Storage.nothing or Storage.readRefused; write(text) a Storage status.
export function createCoinStore(key) {
    return {
        key,
        read() {
            try {
                const text = localStorage.getItem(key);
                return text === null ? Storage.nothing : text;
            } catch (refused) {
                return Storage.readRefused;
            }
        },
        write(text) {
            try {
                localStorage.setItem(key, text);
                return Storage.stored;
            } catch (error) {
                return error && error.name === 'QuotaExceededError' ? Storage.full
                                                                    : Storage.refused;
            }
        },
        // Back to no coins at all (an undo of a load onto a first visit).
        remove() {
            try {
                localStorage.removeItem(key);
                return Storage.stored;
            } catch (refused) {
                return Storage.refused;
            }
        },
    };
}

// A coin file's text (one character a byte) read as the desktop reads Coin.dat, by the module
// `instance`: {text, coins, startCoins} for a valid file, written anew as the game writes it
// (startCoins: what a game started from it has, a new machine's for a file of 50 or fewer);
// else {problem, detail}, the box's text and the English reason.
export function checkCoinText(instance, bytes) {
    const given = new Uint8Array(Array.from(bytes, (c) => c.charCodeAt(0)));
    const pointer = instance.exports.pokoran_buffer(given.length);
    new Uint8Array(instance.exports.memory.buffer, pointer, given.length).set(given);
    const status = instance.call('coin_text_check');
    if (status !== CoinText.valid) {
        const [problem, detail = ''] = instance.answer().split('\n');
        return {problem,
                detail: status === CoinText.notANumber ? 'a value is not a whole number.' : detail};
    }
    const [coins, setting, mode, startCoins] = instance.answer().split(' ').map(Number);
    instance.call('coin_text_for', coins, setting, mode);
    return {text: instance.answer(), coins, startCoins};
}

// One tab owns the coins, as one desktop game owns Coin.dat: a Web Lock held while the game
// runs, or where the browser has none, a heartbeat in localStorage watched through `storage`
// events. Another tab asks the owner to save and stop before it takes the coins over; an
// owner that does not answer in time has its lock taken.

const AnswerMilliseconds = 3000;
const ReloadMilliseconds = 1000;
// The fallback's owner writes its heartbeat this often; one older than StaleMilliseconds is a
// tab that has gone.
const BeatMilliseconds = 1000;
const StaleMilliseconds = 4000;

export class Ownership {
    // `name` names the coins (the player's and the testing face's are apart); `yieldNow()`
    // runs when another tab takes over: it saves and stops this tab's game.
    constructor(name, yieldNow) {
        this.name = name;
        this.yieldNow = yieldNow;
        this.owned = false;
        this.release = null;
        this.lostListeners = [];
        this.id = Math.random().toString(36).slice(2) + Date.now().toString(36);
        this.locks = navigator.locks && navigator.locks.request ? navigator.locks : null;
        this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(name) : null;
        if (this.channel) {
            this.channel.addEventListener('message', (event) => {
                if (event.data && event.data.type === 'yield' && this.owned) {
                    this.give();
                }
            });
        }
        if (!this.locks) {
            window.addEventListener('storage', (event) => this.storageChanged(event));
            window.addEventListener('pagehide', () => this.giveUpBeat());
        }
    }

    // `listener()` runs when this tab has lost the coins to another.
    onLost(listener) {
        this.lostListeners.push(listener);
    }

    // Resolves true once this tab owns the coins, false when another tab does. A reload's
    // page may find its own former self still holding them for a moment: a lock held for
    // longer than ReloadMilliseconds is another tab's.
    async claim() {
        if (!this.locks) {
            return this.claimBeat(false);
        }
        return (await this.claimLock(false)) || this.claimLock(ReloadMilliseconds);
    }

    // Asks the owner to save and stop, then owns the coins; resolves once it does.
    async takeOver() {
        if (this.channel) {
            this.channel.postMessage({type: 'yield'});
        }
        if (this.locks) {
            if (!(await this.claimLock(AnswerMilliseconds))) {
                await this.claimLock('steal');
            }
            return true;
        }
        return this.takeOverBeat();
    }

    // Saves and stops this tab's game, then lets the coins go.
    give() {
        this.yieldNow();
        this.lose();
    }

    lose() {
        if (!this.owned) {
            return;
        }
        this.owned = false;
        if (this.release) {
            this.release();
            this.release = null;
        }
        this.lostListeners.forEach((listener) => listener());
    }

    // With Web Locks: at once if free (wait false), once free within `wait` milliseconds, or
    // by taking it ('steal').
    claimLock(wait) {
        return new Promise((resolve) => {
            const options = wait === 'steal' ? {steal: true} : wait ? {} : {ifAvailable: true};
            let timer = null;
            if (typeof wait === 'number') {
                const abort = new AbortController();
                options.signal = abort.signal;
                timer = setTimeout(() => abort.abort(), wait);
            }
            this.locks.request(this.name, options, (lock) => {
                clearTimeout(timer);
                if (!lock) {
                    resolve(false);
                    return undefined;
                }
                this.owned = true;
                resolve(true);
                // Held until given away, or taken by a tab that stole it.
                return new Promise((release) => {
                    this.release = release;
                });
            }).catch(() => {
                clearTimeout(timer);
                if (this.owned) {
                    // Stolen: the other tab did not wait for this one's save.
                    this.release = null;
                    this.owned = false;
                    this.lostListeners.forEach((listener) => listener());
                } else {
                    resolve(false);  // a wait that ran out
                }
            });
        });
    }

    // Without Web Locks: the heartbeat under NAME.owner.
    ownerKey() {
        return this.name + '.owner';
    }

    readBeat() {
        try {
            return JSON.parse(localStorage.getItem(this.ownerKey()) || 'null');
        } catch (unreadable) {
            return null;
        }
    }

    writeBeat() {
        try {
            localStorage.setItem(this.ownerKey(), JSON.stringify({id: this.id, at: Date.now()}));
        } catch (refused) {
            // Without storage there are no coins to share.
        }
    }

    claimBeat(force) {
        const beat = this.readBeat();
        if (!force && beat && beat.id !== this.id && Date.now() - beat.at < StaleMilliseconds) {
            return false;
        }
        this.writeBeat();
        this.owned = true;
        clearInterval(this.beating);
        this.beating = setInterval(() => {
            if (this.owned) {
                this.writeBeat();
            }
        }, BeatMilliseconds);
        return true;
    }

    takeOverBeat() {
        return new Promise((resolve) => {
            const done = () => {
                window.removeEventListener('storage', answered);
                clearTimeout(timer);
                resolve(this.claimBeat(true));
            };
            const answered = (event) => {
                if (event.key === this.name + '.released' && event.newValue === this.id) {
                    done();
                }
            };
            window.addEventListener('storage', answered);
            const timer = setTimeout(done, AnswerMilliseconds);
            try {
                localStorage.setItem(this.name + '.wanted', this.id);
            } catch (refused) {
                done();
            }
        });
    }

    storageChanged(event) {
        if (!this.owned) {
            return;
        }
        if (event.key === this.name + '.wanted' && event.newValue && event.newValue !== this.id) {
            this.give();
            try {
                localStorage.setItem(this.name + '.released', event.newValue);
            } catch (refused) {
                // The other tab's wait runs out instead.
            }
        } else if (event.key === this.ownerKey()) {
            const beat = this.readBeat();
            if (beat && beat.id !== this.id) {
                this.lose();  // taken without asking
            }
        }
    }

    giveUpBeat() {
        const beat = this.readBeat();
        if (this.owned && beat && beat.id === this.id) {
            try {
                localStorage.removeItem(this.ownerKey());
            } catch (refused) {
                // It goes stale instead.
            }
        }
    }
}
