// Content script: relays requests between the page and the extension's
// background, which alone talks to the host. drivesign.js posts each request
// to the page's own window with one end of a MessageChannel; the relay takes
// the request out of the window's message event before any script of the
// page sees it, acknowledges it on that port at once, and answers there with
// the background's result. Nothing goes back through the window, so no other
// script in the page reads a reply or can forge one.
//
// Each request travels to the background on its own runtime port, which ends
// the request when the page gives up (drivesign.js sends "cancel" on its
// port), navigates away or closes. The relay also tells the background
// whether a person started the request: the page has a transient user
// activation, from a click or key press that has started no earlier request.
//
// The relay marks the page's root element as well, so that drivesign.js tells
// at once, without waiting for an acknowledgement, that the extension is absent.

// The same texts as drivesign.js's REQUEST_TYPE and EXTENSION_MARKER and the
// background's REQUEST_PORT and password commands (a content script cannot
// import them; the relay's unit tests hold them against those definitions).
const REQUEST_TYPE = 'drivesign:request';
const EXTENSION_MARKER = 'data-drivesign-extension';
const REQUEST_PORT = 'drivesign-request';
const WINDOW_COMMANDS = ['certificate', 'sign'];

// Keys that give a page no transient activation: Escape, and modifier and
// lock keys pressed alone. A key held down gives none after its first press.
const INACTIVE_KEYS = new Set(['Escape', 'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Hyper', 'Super',
  'Fn', 'FnLock', 'CapsLock', 'NumLock', 'ScrollLock', 'Symbol', 'SymbolLock', 'Dead', 'Unidentified']);

// Whether event, input in the page's own document, gives the page its
// transient user activation: a mouse button pressed, a pen or finger
// lifted, a key pressed that is none of the above.
function activates(event) {
  if (!event.isTrusted) return false;
  switch (event.type) {
    case 'keydown': return !event.repeat && !event.isComposing && !INACTIVE_KEYS.has(event.key);
    case 'mousedown': return true;
    case 'pointerdown': return event.pointerType === 'mouse';
    case 'pointerup': return event.pointerType !== 'mouse';
    case 'touchend': return true;
    default: return false;
  }
}
const ACTIVATING_EVENTS = ['keydown', 'mousedown', 'pointerdown', 'pointerup', 'touchend'];

// Only texts of the page pass on to the background, which refuses a request
// whose command or data is none.
const textOnly = (value) => (typeof value === 'string' ? value : null);

// The host reads requests of at most this many bytes (request_size.js). A
// text of more UTF-16 units than that takes at least as many bytes of UTF-8,
// so the relay refuses it at once: a page cannot make the extension carry
// megabytes to the background, nor keep it busy there. The background checks
// the exact size of what passes.
const HOST_REQUEST_LIMIT = 1023;
const tooLarge = (value) => typeof value === 'string' && value.length > HOST_REQUEST_LIMIT;

// How long the browsers keep a page activated after such input.
const ACTIVATION_MS = 5000;

// A person's actions in win: take() answers whether one is under way that has
// started no request yet, and uses it up. Only input that itself activates
// the page counts, and only in win's own document, for as long as the
// activation it gave lasts: a key that gives no activation does not renew an
// earlier one, and input in a frame (whose activation the browser passes on
// to the page) is no action in the page. A browser without
// navigator.userActivation (Chromium before 72, Firefox before 120) never
// has one.
function userActions(win) {
  let seen = 0;
  let used = 0;
  let lastAt = -Infinity;
  for (const type of ACTIVATING_EVENTS) {
    win.addEventListener(type, (event) => {
      if (!activates(event)) return;
      seen += 1;
      lastAt = win.performance.now();
    }, true);
  }
  return {
    take() {
      if (win.navigator.userActivation?.isActive !== true || seen === used) return false;
      if (win.performance.now() - lastAt > ACTIVATION_MS) return false;
      used = seen;
      return true;
    },
  };
}

// The relay of win through runtime (the extension API's runtime).
function startRelay(win, runtime) {
  const actions = userActions(win);
  const open = new Map(); // runtime port -> page port, of each request not yet answered

  // Answers the page on the request's port; the request is then over.
  function finish(background, answer) {
    const pagePort = open.get(background);
    if (!pagePort) return;
    open.delete(background);
    pagePort.postMessage(answer);
    pagePort.close();
    background.disconnect();
  }

  const failed = (detail) => ({ ok: false, error: { code: 'timeout', detail } });

  function relay(pagePort, { command, data }) {
    pagePort.start();
    pagePort.postMessage({ accepted: true });
    if (tooLarge(command) || tooLarge(data)) {
      const units = Math.max(textOnly(command)?.length ?? 0, textOnly(data)?.length ?? 0);
      pagePort.postMessage({ ok: false, error: { code: 'request_too_large',
        detail: `${units} characters, more than the ${HOST_REQUEST_LIMIT} bytes the host reads` } });
      pagePort.close();
      return;
    }
    const background = runtime.connect({ name: REQUEST_PORT });
    open.set(background, pagePort);
    background.onMessage.addListener((answer) => finish(background, answer));
    background.onDisconnect.addListener((port) => {
      const why = (port?.error ?? runtime.lastError)?.message ?? 'it ended the request';
      finish(background, failed(`the extension did not answer: ${why}`));
    });
    pagePort.addEventListener('message', (event) => {
      if (event.data?.cancel !== true || !open.delete(background)) return;
      pagePort.close();
      background.disconnect();
    });
    const activated = WINDOW_COMMANDS.includes(command) && actions.take();
    background.postMessage({ command: textOnly(command), data: textOnly(data), activated, origin: win.origin });
  }

  win.addEventListener('message', (event) => {
    const message = event.data;
    if (event.source !== win || !message || typeof message !== 'object' || message.type !== REQUEST_TYPE) return;
    event.stopImmediatePropagation(); // the port is for the relay alone
    if (event.ports?.length === 1) relay(event.ports[0], message);
  }, true);

  // A page left for another (or kept in the back-forward cache) gives up its requests.
  win.addEventListener('pagehide', () => {
    for (const background of [...open.keys()]) finish(background, failed('the page was left'));
  });

  // The relay runs as the document starts, so a parsed document without this
  // mark tells drivesign.js at once that no relay is there.
  win.document.documentElement.setAttribute(EXTENSION_MARKER, '');
}

if (typeof chrome !== 'undefined' && chrome.runtime?.id) {
  startRelay(window, (globalThis.browser ?? chrome).runtime);
}
