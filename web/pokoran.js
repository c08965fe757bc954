// The page's first script, with no imports so that it runs the moment it arrives: the game's
// module starts compiling as it downloads, with a bar of the bytes come, while the page's other
// scripts (page.js and what it imports) are still on their way.

const ModuleBytes = 0;  // the build puts the module's size here

function showProgress(received) {
    if (ModuleBytes > 0) {
        document.getElementById('loading-bar').value = Math.min(received / ModuleBytes, 1);
        document.getElementById('loading-bytes').textContent =
            `${Math.round(received / 1024)} / ${Math.round(ModuleBytes / 1024)} KB`;
    }
}

// The response with its body counted as it arrives (decompressed, as ModuleBytes counts it).
function counted(response) {
    if (!response.body || typeof TransformStream !== 'function') {
        return response;
    }
    let received = 0;
    const body = response.body.pipeThrough(new TransformStream({
        transform(chunk, controller) {
            received += chunk.byteLength;
            showProgress(received);
            controller.enqueue(chunk);
        },
    }));
    return new Response(body, {status: response.status, headers: response.headers});
}

// Compiles the module at `url`; a server that does not call it application/wasm is tolerated.
async function compileModule(url) {
    const response = await fetch(url);
    if (!response.ok) {
        throw new Error(`${url.pathname}: ${response.status} ${response.statusText}`);
    }
    try {
        return await WebAssembly.compileStreaming(counted(response));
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
