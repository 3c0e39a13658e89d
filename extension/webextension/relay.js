// Content script: relays requests between the page (window.postMessage, as
// drivesign.js sends them) and the extension's background, which alone talks
// to the host. Only messages that the page's own window posted, of our own
// type and with a request id, are relayed; each is acknowledged at once, then
// answered with the background's result under the same id.

// The same message types as drivesign.js's (a content script cannot import
// it; the relay's unit tests run it against drivesign.js's constants).
const REQUEST_TYPE = 'drivesign:request';
const REPLY_TYPE = 'drivesign:reply';
const PAGE_COMMANDS = ['version', 'status', 'certificate', 'sign'];

// The relay of win through runtime (the extension API's runtime).
function startRelay(win, runtime) {
  win.addEventListener('message', (event) => {
    const message = event.data;
    if (event.source !== win || !message || typeof message !== 'object' || message.type !== REQUEST_TYPE) return;
    if (typeof message.id !== 'string' || !PAGE_COMMANDS.includes(message.command)) return;
    if (typeof message.data !== 'string') return;
    const reply = (body) => win.postMessage({ type: REPLY_TYPE, id: message.id, ...body }, '*');
    reply({ accepted: true });
    runtime.sendMessage({ kind: 'page-request', command: message.command, data: message.data }).then(
      (answer) => reply(answer),
      (error) => reply({ ok: false, error: { code: 'timeout', detail: `the extension did not answer: ${error.message}` } }),
    );
  });
}

if (typeof chrome !== 'undefined' && chrome.runtime?.id) {
  startRelay(window, (globalThis.browser ?? chrome).runtime);
}
