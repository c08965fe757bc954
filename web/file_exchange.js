// Coin.dat to and from the desktop: the stored text offered as a download, and a chosen file
// read byte for byte by the module's reader before it replaces anything.

import {checkCoinText, coinStore, MaxCoinFileBytes} from './coins.js';
import {showMessage} from './messages.js';
import {CoinMessages, Storage} from './tables.js';

const $ = (id) => document.getElementById(id);

// `restart()` starts a new run from the stored coins.
export function connectFileExchange(host, restart) {
    $('download').addEventListener('click', () => {
        host.save();
        const text = coinStore.read();
        if (text === null) {
            showMessage(CoinMessages.noCoins.text, CoinMessages.noCoins.detail);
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
            showMessage(CoinMessages.tooLarge.text,
                        `${file.name}: ${CoinMessages.tooLarge.detail} Nothing was changed.`);
            return;
        }
        const bytes = new Uint8Array(await file.arrayBuffer());
        // Byte for byte, as the desktop reads it.
        const text = Array.from(bytes, (byte) => String.fromCharCode(byte)).join('');
        const result = checkCoinText(host.instance, text);
        if (result.problem) {
            showMessage(result.problem, `${file.name}: ${result.detail} Nothing was changed.`);
            return;
        }
        const status = coinStore.write(result.text);
        if (status !== Storage.stored) {
            host.instance.call('coin_write_error', status);
            const [problem, detail] = host.instance.answer().split('\n');
            showMessage(problem, `${detail}; nothing was changed.`);
            return;
        }
        await restart();
        showMessage(`Coin.dat を読み込みました: コイン ${result.coins} 枚`,
                    `Coin.dat loaded: ${result.coins} coins.`);
    });
}
