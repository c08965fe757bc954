// The page around the picture: its size, the full-screen and sound buttons, the ranking link
// on the password screen and the end panel.

import {ScreenWidth, ScreenHeight} from './module.js';

const $ = (id) => document.getElementById(id);

// The largest whole enlargement that fits; a phone's narrow screen is filled across instead.
export function fitPicture() {
    const canvas = $('screen');
    const others = [$('pad'), $('bar'), $('keys')]
        .reduce((height, element) => height + element.getBoundingClientRect().height, 0);
    const width = document.documentElement.clientWidth;
    const height = Math.max(window.innerHeight - others, ScreenHeight / 2);
    const whole = Math.floor(Math.min(width / ScreenWidth, height / ScreenHeight));
    const scale = whole >= 2 ? whole : Math.min(width / ScreenWidth, height / ScreenHeight);
    canvas.style.width = Math.floor(ScreenWidth * scale) + 'px';
    canvas.style.height = Math.floor(ScreenHeight * scale) + 'px';
}

export function keepPictureFitted() {
    new ResizeObserver(fitPicture).observe(document.body);
    fitPicture();
}

// 全画面: the display-mode switch (the game writes its coins) with the Fullscreen API; the
// browser leaving full screen by itself (Escape, a gesture) is a switch too.
export function connectFullScreen(host, wake) {
    const setPageFullScreen = (on) => {
        const element = document.documentElement;
        if (on && !document.fullscreenElement && element.requestFullscreen) {
            element.requestFullscreen().catch(() => {
                host.fullScreen = Boolean(document.fullscreenElement);
            });
        } else if (!on && document.fullscreenElement) {
            document.exitFullscreen().catch(() => {});
        }
    };
    host.on('toggled', setPageFullScreen);
    $('full-screen').addEventListener('click', () => {
        wake();
        host.toggle();
    });
    document.addEventListener('fullscreenchange', () => {
        host.browserSwitched(Boolean(document.fullscreenElement));
        fitPicture();
    });
}

// 音: the mute switch.
export function connectMute(sound) {
    const button = $('mute');
    const show = () => {
        button.firstChild.textContent = sound.muted ? '音 OFF' : '音 ON';
        button.setAttribute('aria-pressed', String(sound.muted));
    };
    show();
    button.addEventListener('click', () => {
        sound.wake();
        sound.setMuted(!sound.muted);
        show();
    });
}

// While the password screen shows: a link to the ranking form with COIN and PASS filled in.
export function connectRankingLink(host) {
    const link = $('ranking');
    let shown = '';
    const hide = () => {
        shown = '';
        link.hidden = true;
    };
    host.on('frame', () => {
        const password = host.password();
        const key = password ? [password.address, password.coins, password.pass].join('\n') : '';
        if (key === shown) {
            return;
        }
        shown = key;
        if (password === null) {
            link.hidden = true;
            return;
        }
        try {
            const form = new URL(password.address);
            form.searchParams.set('coin', password.coins);
            form.searchParams.set('pass', password.pass);
            form.hash = 'entry';
            link.href = form.href;
            link.hidden = false;
        } catch (notAnAddress) {
            link.hidden = true;
        }
    });
    host.on('started', hide);
    host.on('ended', hide);
}

// The end panel after Escape or the menu's quit row; もう一度遊ぶ calls `again()`.
export function connectEndPanel(host, again) {
    host.on('started', () => {
        $('ended').hidden = true;
    });
    host.on('ended', ({coins, writeFailed}) => {
        $('ended-coins').textContent = writeFailed
            ? 'コインを保存できませんでした (the coins could not be saved)'
            : `コイン ${coins} 枚を保存しました (${coins} coins kept)`;
        $('ended').hidden = false;
        $('again').focus();
    });
    $('again').addEventListener('click', () => again());
}

// Leaving: the coins are written as the desktop writes them when its session ends.
export function saveOnLeaving(host) {
    document.addEventListener('visibilitychange', () => {
        if (document.hidden) {
            host.save();
        }
    });
    window.addEventListener('pagehide', () => host.save());
}
