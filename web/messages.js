// Messages: the desktop's message box, in the page: a Japanese text and an English line.

const dialog = document.getElementById('message');
let waiting = [];
const closeListeners = [];

// Shows the box; resolves when the player closes it.
export function showMessage(text, detail = '') {
    document.getElementById('message-text').textContent = text;
    document.getElementById('message-detail').textContent = detail;
    if (!dialog.open) {
        dialog.showModal();
    }
    return new Promise((resolve) => waiting.push(resolve));
}

// A module's answer "TEXT\nENGLISH" in the box.
export function showAnswer(answer) {
    const [text, detail = ''] = answer.split('\n');
    return showMessage(text, detail);
}

export const messageOpen = () => dialog.open;

export function onMessageClosed(listener) {
    closeListeners.push(listener);
}

dialog.addEventListener('close', () => {
    const resolved = waiting;
    waiting = [];
    resolved.forEach((resolve) => resolve());
    closeListeners.forEach((listener) => listener());
});
