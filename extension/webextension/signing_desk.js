// The extension's background logic: answers the page's requests. Each page
// request comes on its own runtime port from the relay in the page's tab and
// lives no longer than that port: a tab that closes or navigates away, or a
// page that gives up waiting, ends it. "version" and "status" go straight to
// the host; "certificate" and "sign" open the extension's own window, for a
// person's action in the tab in front only, one at a time per tab, and once
// the host reports a key drive. The window shows who asks for what and takes
// the password; it acts only for the request whose random token it was
// opened with. The page receives the result or an error, never the password.

import {
  hostRequest, infoMembers, isPageCommand, isWrongPassword, nativeMessagingError, needsPassword, replyError, HOST_NAME,
} from './host_replies.js';
import { TaskAbandoned, createHostQueue } from './host_queue.js';
import { registrableDomain, servedOrigin } from './page_origins.js';
import { REQ_ID_LIMIT, oversize } from './request_size.js';
import { unsignableText } from './visible_text.js';

/** The name of the runtime port on which the relay brings one page request. */
export const REQUEST_PORT = 'drivesign-request';

const WINDOW_PAGE = 'confirm.html';
const WINDOW_SIZE = { width: 480, height: 560 };
const ENDED_NOTICE_MS = 2500; // how long a window says that its page has gone before it closes
const TOKEN_BYTES = 16;

const failure = (error) => ({ ok: false, error });
const cancelled = () => failure({ code: 'user_cancelled', detail: '' });

function newToken() {
  const random = new Uint8Array(TOKEN_BYTES);
  crypto.getRandomValues(random);
  return Array.from(random, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// Why the page's request message, from sender, is refused before anything is
// done for it; null when it is not. Only the relay can tell whether a person
// started the request (activated); the tab must also be the one in front.
function refusal(message, sender) {
  if (!isPageCommand(message?.command) || typeof message.data !== 'string') {
    return { code: 'bad_request', detail: 'not a drivesign request' };
  }
  const unsignable = message.command === 'sign' ? unsignableText(message.data) : null;
  if (unsignable) return { code: 'bad_request', detail: unsignable };
  const size = oversize(hostRequest(message.command, '', '', message.data));
  if (size) return { code: 'request_too_large', detail: size };
  if (!needsPassword(message.command)) return null;
  if (message.activated !== true) return { code: 'no_user_action', detail: 'no click or key press in the page asked' };
  if (sender.tab.active !== true) return { code: 'no_user_action', detail: 'the page is not in the tab in front' };
  return null;
}

/** The background over api (the extension API: runtime, windows). */
export function createSigningDesk(api, { endedNoticeMs = ENDED_NOTICE_MS } = {}) {
  // tab id -> { token, tabId, windowId, opened, command, data, origin, site, answer(result) }
  const waiting = new Map();
  const hostQueue = createHostQueue();
  let hostRequests = 0;

  // Asks the host, in the turn of lane (the asking site, or a window), once
  // a host process may start; not at all when wanted() no longer holds then
  // (the request has ended while it waited: TaskAbandoned).
  function askHost({ lane, wanted }, command, password, data) {
    return hostQueue.run(lane, () => {
      hostRequests = (hostRequests % (REQ_ID_LIMIT - 1)) + 1;
      return api.runtime.sendNativeMessage(HOST_NAME, hostRequest(command, String(hostRequests), password, data));
    }, wanted);
  }

  // The lane of page's requests: its site's.
  const pageLane = (page, origin) => ({ lane: origin, wanted: () => !page.gone });

  async function answerDirectly(asker, command) {
    let reply;
    try {
      reply = await askHost(asker, command);
    } catch (error) {
      if (error instanceof TaskAbandoned) return null;
      return failure(nativeMessagingError(error));
    }
    if (command === 'version') {
      if (reply?.code !== 'ok') return failure(replyError(reply));
      return { ok: true, result: { host: reply.p7s, extension: api.runtime.getManifest().version } };
    }
    if (reply?.code === 'ok' || reply?.code === 'err_no_storage') {
      return { ok: true, result: { keyDrive: reply.code === 'ok' } };
    }
    return failure(replyError(reply));
  }

  const isWaiting = (request) => waiting.get(request.tabId) === request;
  const closeWindow = (windowId) => api.windows.remove(windowId).catch(() => {});

  // The answer names no site: one page must not learn which other site the user signs with.
  // The waiting window comes to the front instead, so the user sees what is pending.
  function busy(request) {
    if (request.windowId !== null) api.windows.update(request.windowId, { focused: true }).catch(() => {});
    return failure({ code: 'busy', detail: '' });
  }

  // Ends request with answer for the page (null once the page has gone) and
  // closes its window; a window whose page has gone first says so.
  function end(request, answer) {
    if (!isWaiting(request)) return;
    waiting.delete(request.tabId);
    request.answer(answer);
    if (request.windowId === null) return;
    if (answer) {
      closeWindow(request.windowId);
      return;
    }
    Promise.resolve(api.runtime.sendMessage({ kind: 'request-ended', request: request.token })).catch(() => {});
    setTimeout(() => closeWindow(request.windowId), endedNoticeMs);
  }

  async function openWindow(request) {
    try {
      const created = await api.windows.create({
        url: api.runtime.getURL(`${WINDOW_PAGE}?request=${request.token}`),
        type: 'popup',
        ...WINDOW_SIZE,
      });
      request.windowId = created.id;
      if (!isWaiting(request)) closeWindow(created.id); // the page left while the window opened
    } catch (error) {
      end(request, failure({ code: 'signing_failed', detail: `the drivesign window cannot open: ${error.message}` }));
    }
  }

  // Opens the window for page's request and resolves with the page's answer
  // (null when the page has gone).
  async function askUser(page, command, data, origin) {
    const tabId = page.port.sender.tab.id;
    if (waiting.has(tabId)) return busy(waiting.get(tabId));
    // No password is asked for while the host cannot be reached or no key drive is there.
    const drive = await answerDirectly(pageLane(page, origin), 'status');
    if (!drive?.ok) return drive;
    if (!drive.result.keyDrive) return failure(replyError({ code: 'err_no_storage' }));
    if (page.gone) return null;
    if (waiting.has(tabId)) return busy(waiting.get(tabId));
    return new Promise((answer) => {
      const request = {
        token: newToken(), tabId, windowId: null, command, data, origin, site: registrableDomain(origin), answer,
      };
      waiting.set(tabId, request);
      page.request = request;
      request.opened = openWindow(request);
    });
  }

  async function answerPage(page, message) {
    const { sender } = page.port;
    const origin = servedOrigin(sender, message?.origin);
    if (!origin) return failure({ code: 'origin_not_allowed', detail: '' });
    const refused = refusal(message, sender);
    if (refused) return failure(refused);
    if (!needsPassword(message.command)) return answerDirectly(pageLane(page, origin), message.command);
    return askUser(page, message.command, message.data, origin);
  }

  // The password typed in the window: the host's answer, or what the window
  // should say to let the user try again.
  async function submit(request, password) {
    const { command, data } = request;
    const asker = { lane: request.token, wanted: () => isWaiting(request) };
    let reply;
    let info = null;
    try {
      reply = await askHost(asker, command, password, data);
      if (isWrongPassword(reply)) return { done: false, wrongPassword: true };
      if (command === 'sign' && reply?.code === 'ok') info = infoMembers(await askHost(asker, 'certificate', password));
      if (command === 'certificate') info = infoMembers(reply);
    } catch (error) {
      end(request, failure(nativeMessagingError(error)));
      return { done: true };
    }
    if (command === 'sign' && reply?.code === 'ok' && info) {
      end(request, { ok: true, result: { p7s: reply.p7s, info } });
    } else if (command === 'certificate' && info) {
      end(request, { ok: true, result: { info } });
    } else {
      end(request, failure(replyError(reply?.code === 'ok' ? { code: 'err_no_crt' } : reply)));
    }
    return { done: true };
  }

  function fromOwnWindow(sender) {
    return typeof sender?.url === 'string' && sender.url.startsWith(api.runtime.getURL(WINDOW_PAGE));
  }

  // The waiting request that message's sender, one of our windows, acts for:
  // the request of the token it names, and only in the window opened for it.
  async function requestOfWindow(message, sender) {
    const request = [...waiting.values()].find((candidate) => candidate.token === message?.request);
    if (!request) return null;
    await request.opened;
    return isWaiting(request) && sender.tab?.windowId === request.windowId ? request : null;
  }

  return {
    /** A runtime port from a page's relay: one request, answered on the port. */
    onConnect(port) {
      if (port.name !== REQUEST_PORT || !port.sender?.tab) return;
      const page = { port, gone: false, asked: false, request: null };
      port.onDisconnect.addListener(() => {
        page.gone = true;
        if (page.request) end(page.request, null);
      });
      port.onMessage.addListener(async (message) => {
        if (page.asked) return;
        page.asked = true;
        const answer = await answerPage(page, message);
        if (!answer || page.gone) return;
        port.postMessage(answer);
        port.disconnect();
      });
    },

    /** A runtime message from one of the extension's windows; resolves with the answer. */
    async onMessage(message, sender) {
      if (!fromOwnWindow(sender)) return undefined;
      const request = await requestOfWindow(message, sender);
      switch (message?.kind) {
        case 'window-details':
          if (!request) return { gone: true };
          return { command: request.command, data: request.data, origin: request.origin, site: request.site };
        case 'window-submit':
          return request ? submit(request, String(message.password ?? '')) : { done: true };
        case 'window-cancel':
          if (request) end(request, cancelled());
          return { done: true };
        case 'window-alive':
          return { alive: request !== null };
        default:
          return undefined;
      }
    },

    /** A browser window was closed: closing ours cancels its request. */
    onWindowRemoved(windowId) {
      const request = [...waiting.values()].find((candidate) => candidate.windowId === windowId);
      if (request) end(request, cancelled());
    },
  };
}
