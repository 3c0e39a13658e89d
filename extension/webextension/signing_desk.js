// The extension's background logic: answers the page's requests, one
// password request at a time. "version" and "status" go straight to the
// host; "certificate" and "sign" open the extension's own window once the
// host reports a key drive; the window shows who asks for what and takes the
// password. The page receives the result or an error, never the password.

import { hostRequest, infoMembers, isWrongPassword, nativeMessagingError, needsPassword, replyError, HOST_NAME }
  from './host_replies.js';
import { unsignableText } from './visible_text.js';

const WINDOW_PAGE = 'confirm.html';
const WINDOW_SIZE = { width: 480, height: 560 };
const REQ_ID_LIMIT = 1e9; // req_ids stay within the room the page library leaves for them

/** The background over api (the extension API: runtime, windows). */
export function createSigningDesk(api) {
  let waiting = null; // { number, windowId, command, data, origin, settle(answer) }
  let requestsOpened = 0;
  let hostRequests = 0;

  async function askHost(command, password, data) {
    hostRequests = (hostRequests % (REQ_ID_LIMIT - 1)) + 1;
    return api.runtime.sendNativeMessage(HOST_NAME, hostRequest(command, String(hostRequests), password, data));
  }

  function failure(error) {
    return { ok: false, error };
  }

  async function answerDirectly(command) {
    let reply;
    try {
      reply = await askHost(command);
    } catch (error) {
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

  // The answer names no site: one page must not learn which other site the user signs with.
  // The waiting window comes to the front instead, so the user sees what is pending.
  function busy() {
    if (waiting.windowId !== null) api.windows.update(waiting.windowId, { focused: true }).catch(() => {});
    return failure({ code: 'busy', detail: '' });
  }

  async function openWindow(command, data, origin) {
    const unsignable = command === 'sign' ? unsignableText(data) : null;
    if (unsignable) return failure({ code: 'bad_request', detail: unsignable });
    if (waiting) return busy();
    // No password is asked for while the host cannot be reached or no key drive is there.
    const drive = await answerDirectly('status');
    if (!drive.ok) return drive;
    if (!drive.result.keyDrive) return failure(replyError({ code: 'err_no_storage' }));
    if (waiting) return busy();
    const number = ++requestsOpened;
    const answer = new Promise((resolve) => {
      waiting = { number, windowId: null, command, data, origin, settle: resolve };
    });
    try {
      const created = await api.windows.create({
        url: api.runtime.getURL(`${WINDOW_PAGE}?request=${number}`),
        type: 'popup',
        ...WINDOW_SIZE,
      });
      if (waiting?.number === number) waiting.windowId = created.id;
    } catch (error) {
      settle(number, failure({ code: 'signing_failed', detail: `the drivesign window cannot open: ${error.message}` }));
    }
    return answer;
  }

  // Ends the waiting request number with answer and closes its window.
  function settle(number, answer) {
    if (!waiting || waiting.number !== number) return;
    const { windowId, settle: resolve } = waiting;
    waiting = null;
    resolve(answer);
    if (windowId !== null) api.windows.remove(windowId).catch(() => {});
  }

  // The password typed in the window: the host's answer, or what the window
  // should say to let the user try again.
  async function submit(number, password) {
    if (!waiting || waiting.number !== number) return { done: true };
    const { command, data } = waiting;
    let reply;
    let info = null;
    try {
      reply = await askHost(command, password, data);
      if (isWrongPassword(reply)) return { done: false, wrongPassword: true };
      if (command === 'sign' && reply?.code === 'ok') info = infoMembers(await askHost('certificate', password));
      if (command === 'certificate') info = infoMembers(reply);
    } catch (error) {
      settle(number, failure(nativeMessagingError(error)));
      return { done: true };
    }
    if (command === 'sign' && reply?.code === 'ok' && info) {
      settle(number, { ok: true, result: { p7s: reply.p7s, info } });
    } else if (command === 'certificate' && info) {
      settle(number, { ok: true, result: { info } });
    } else {
      settle(number, failure(replyError(reply?.code === 'ok' ? { code: 'err_no_crt' } : reply)));
    }
    return { done: true };
  }

  function cancelled() {
    return failure({ code: 'user_cancelled', detail: '' });
  }

  function fromOwnWindow(sender) {
    return typeof sender?.url === 'string' && sender.url.startsWith(api.runtime.getURL(WINDOW_PAGE));
  }

  return {
    /** A runtime message from the relay or the window; resolves with the answer. */
    async onMessage(message, sender) {
      if (message?.kind === 'page-request' && sender?.tab) {
        const origin = sender.origin ?? new URL(sender.url).origin;
        if (needsPassword(message.command)) return openWindow(message.command, String(message.data ?? ''), origin);
        return answerDirectly(message.command);
      }
      if (!fromOwnWindow(sender)) return undefined;
      const number = Number(message?.request);
      switch (message?.kind) {
        case 'window-details':
          if (!waiting || waiting.number !== number) return { gone: true };
          return { command: waiting.command, data: waiting.data, origin: waiting.origin };
        case 'window-submit':
          return submit(number, String(message.password ?? ''));
        case 'window-cancel':
          settle(number, cancelled());
          return { done: true };
        case 'window-alive':
          return { alive: waiting?.number === number };
        default:
          return undefined;
      }
    },

    /** A browser window was closed: closing ours cancels its request. */
    onWindowRemoved(windowId) {
      if (waiting && waiting.windowId === windowId) settle(waiting.number, cancelled());
    },
  };
}
