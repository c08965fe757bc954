// Sound: the module's WAV clips through Web Audio, muted or not as the player last chose.

const MutedKey = 'pokoran.muted';

const contextClass = () => window.AudioContext || window.webkitAudioContext;

export const sound = {
    context: null,
    output: null,
    clips: [],
    muted: false,
    started: 0,  // clips started, for the testing face's stats()

    // The player's last choice, kept in localStorage.
    restoreMuted() {
        try {
            this.muted = localStorage.getItem(MutedKey) === '1';
        } catch (refused) {
            this.muted = false;
        }
    },
    // Decodes the clips; the context that plays them waits for the first key or touch.
    load(waves) {
        const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
        if (!Offline || !contextClass()) {
            return;
        }
        const decoder = new Offline(1, 1, 22050);
        waves.forEach((wav, item) => {
            decoder.decodeAudioData(wav.buffer).then((clip) => {
                this.clips[item] = clip;
            }, () => {});
        });
    },
    available: () => Boolean(contextClass()),
    // Browsers hold sound back until a key or a touch: the first one starts it.
    wake() {
        if (!this.available()) {
            return;
        }
        if (this.context === null) {
            const Context = contextClass();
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

// What the module imports as its sound device.
export const soundDevice = {open: () => sound.available(), play: (item) => sound.play(item)};
