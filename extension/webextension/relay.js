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

// The input events that give a page its transient user activation.
const ACTIVATING_EVENTS = ['keydown', 'mousedown', 'pointerdown', 'pointerup', 'touchend'];

// Only texts of the page pass on to the background, which refuses a request
// whose command or data is none.
const textOnly = (value) => (typeof value === 'string' ? value : null);

// A person's actions in win: take() answers whether one is under way that has
// started no request yet, and uses it up. A browser without
// navigator.userActivation (Chromium before 72, Firefox before 120) never has one.
function userActions(win) {
  let seen = 0;
  let used = 0;
  for (const type of ACTIVATING_EVENTS) {
    win.addEventListener(type, (event) => {
      if (event.isTrusted) seen += 1;
    }, true);
  }
  return {
    take() {
      if (win.navigator.userActivation?.isActive !== true || seen === used) return false;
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
    pagePort.start();
    pagePort.postMessage({ accepted: true });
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
