// The page's first script, with no imports so that it runs the moment it arrives: the game's
// module starts compiling while the page's other scripts (page.js and what it imports) are
// still on their way.

// Compiles the module at `url`; a server that does not call it application/wasm is tolerated.
async function compileModule(url) {
    const response = fetch(url);
    try {
        return await WebAssembly.compileStreaming(response);
    } catch (streamingFailed) {
        const bytes = await (await fetch(url)).arrayBuffer();
        return WebAssembly.compile(bytes);
    }
}

const compiling = compileModule(new URL('pokoran.wasm', import.meta.url));
// A failure to compile is told by page.js, which awaits it; this only keeps the browser from
// calling it unhandled before then.
compiling.catch(() => {});
import('./page.js').then((page) => page.start(compiling), (failure) => {
    document.getElementById('loading').textContent =
        'ポコランを始められません (the page could not load: ' + failure.message + ')';
});
