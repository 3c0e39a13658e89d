// The extension's background: host requests, the window's password round
// trips, what is refused before any window, one request at a time per tab,
// requests that end with their page, and what the page is told.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { REQUEST_PORT, createSigningDesk } from '../../extension/webextension/signing_desk.js';
import { FakeRuntimePort } from './fake_port.mjs';
import { tick, until } from './fake_window.mjs';

const EXTENSION_URL = 'chrome-extension://extension-under-test/';
const WINDOW_URL = `${EXTENSION_URL}confirm.html`;
const PAGE = {
  tab: { id: 1, windowId: 3, active: true }, frameId: 0,
  origin: 'https://www.shop.example', url: 'https://www.shop.example/checkout',
};
const OTHER_SITE = {
  tab: { id: 2, windowId: 3, active: true }, frameId: 0,
  origin: 'http://localhost:8080', url: 'http://localhost:8080/',
};
const INFO = { algoritm: 'id-ecPublicKey', issuer: '/CN=CA', notafter: '01.02.2030 00:00',
  notbefore: '01.01.2024 00:00', serial: '01', subj: '/CN=Signer' };

// An extension API whose host answers with host(request) and whose windows and broadcasts are recorded.
function fakeApi(host) {
  const api = {
    hostRequests: [],
    windowsOpened: [],
    windowsUpdated: [],
    closed: [],
    broadcast: [],
    runtime: {
      getURL: (path) => `${EXTENSION_URL}${path}`,
      getManifest: () => ({ version: '9.9.9' }),
      async sendNativeMessage(name, request) {
        assert.equal(name, 'org.drivesign.host');
        api.hostRequests.push(request);
        return host(request);
      },
      async sendMessage(message) {
        api.broadcast.push(message);
      },
    },
    windows: {
      async create(options) {
        api.windowsOpened.push(options);
        return { id: 40 + api.windowsOpened.length };
      },
      async remove(id) {
        api.closed.push(id);
      },
      async update(id, change) {
        api.windowsUpdated.push({ id, ...change });
      },
    },
  };
  return api;
}

// A host with a key drive whose container opens with password.
function signingHost(password) {
  return (request) => {
    if (request.command === 'state') return { p7s: '', req_id: request.req_id, code: 'ok' };
    if (request.password !== password) return { p7s: '', req_id: request.req_id, code: 'err_no_pass' };
    if (request.command === 'info') return { ...INFO, req_id: request.req_id };
    return { p7s: '3082ABCD', req_id: request.req_id, code: 'ok' };
  };
}

// A page request from sender on its own port, as the relay sends it after a person's click.
function ask(desk, message, sender = PAGE) {
  const port = new FakeRuntimePort(REQUEST_PORT, sender);
  desk.onConnect(port);
  port.receive({ data: '', activated: true, origin: sender.origin, ...message });
  return port;
}

// The answer the page gets on port.
async function answerOn(port) {
  await until(() => port.posted.length > 0);
  assert.equal(port.posted.length, 1);
  assert.equal(port.disconnected, true, 'the answer ends the request');
  return port.posted[0];
}

// The index-th window the desk opened: its token, and the sender of its messages.
function openedWindow(api, index = 0) {
  const url = new URL(api.windowsOpened[index].url);
  return {
    token: url.searchParams.get('request'),
    sender: { url: url.href, tab: { id: 90 + index, windowId: 41 + index } },
  };
}

// A message from window ({ token, sender }) to desk.
const fromWindow = (desk, window, kind, extra = {}) =>
  desk.onMessage({ kind, request: window.token, ...extra }, window.sender);

test('version and status go straight to the host, with the four members', async () => {
  const api = fakeApi((request) => ({ p7s: request.command === 'version' ? '1.01' : '', req_id: request.req_id,
    code: request.command === 'state' ? 'err_no_storage' : 'ok' }));
  const desk = createSigningDesk(api);
  assert.deepEqual(await answerOn(ask(desk, { command: 'version', activated: false })),
    { ok: true, result: { host: '1.01', extension: '9.9.9' } });
  assert.deepEqual(await answerOn(ask(desk, { command: 'status' }, { ...PAGE, tab: { ...PAGE.tab, active: false } })),
    { ok: true, result: { keyDrive: false } });
  assert.deepEqual(api.hostRequests, [
    { command: 'version', req_id: '1', password: '', data: '' },
    { command: 'state', req_id: '2', password: '', data: '' },
  ]);
  assert.deepEqual(api.windowsOpened, []);
});

test('a host the browser cannot start is reported with the browser\'s message', async () => {
  const api = fakeApi(() => { throw new Error('Specified native messaging host not found.'); });
  const answer = await answerOn(ask(createSigningDesk(api), { command: 'version' }));
  assert.deepEqual(answer, { ok: false, error: { code: 'host_not_found', detail: 'Specified native messaging host not found.' } });
});

test('sign: the window learns who asks for what; a wrong password keeps it open; the right one signs', async () => {
  const api = fakeApi(signingHost('secret'));
  const desk = createSigningDesk(api);
  const port = ask(desk, { command: 'sign', data: 'Pay 5 €' });
  await until(() => api.windowsOpened.length === 1);
  const window = openedWindow(api);
  assert.match(window.token, /^[0-9a-f]{32}$/);
  assert.equal(api.windowsOpened[0].url, `${WINDOW_URL}?request=${window.token}`);
  assert.equal(api.windowsOpened[0].type, 'popup');

  assert.deepEqual(await fromWindow(desk, window, 'window-details'),
    { command: 'sign', data: 'Pay 5 €', origin: 'https://www.shop.example', site: 'shop.example' });
  assert.deepEqual(await fromWindow(desk, window, 'window-submit', { password: 'wrong' }),
    { done: false, wrongPassword: true });
  assert.deepEqual(api.closed, []);
  assert.deepEqual(await fromWindow(desk, window, 'window-submit', { password: 'secret' }), { done: true });
  assert.deepEqual(await answerOn(port), { ok: true, result: { p7s: '3082ABCD', info: INFO } });
  assert.deepEqual(api.closed, [41]);
  assert.deepEqual(api.hostRequests.map((request) => [request.command, request.password, request.data]), [
    ['state', '', ''], ['sign', 'wrong', 'Pay 5 €'], ['sign', 'secret', 'Pay 5 €'], ['info', 'secret', ''],
  ]);
});

test('no password is asked for without a key drive or a host', async () => {
  const noDrive = fakeApi((request) => ({ p7s: '', req_id: request.req_id, code: 'err_no_storage' }));
  assert.equal((await answerOn(ask(createSigningDesk(noDrive), { command: 'sign', data: 'x' }))).error.code,
    'no_key_drive');
  const noHost = fakeApi(() => { throw new Error('No such native application org.drivesign.host'); });
  assert.equal((await answerOn(ask(createSigningDesk(noHost), { command: 'certificate' }))).error.code,
    'host_not_found');
  assert.deepEqual([...noDrive.windowsOpened, ...noHost.windowsOpened], []);
});

test('refused at once, before the host or a window: bad requests, sizes, origins, no person\'s action', async () => {
  const inactiveTab = { ...PAGE, tab: { ...PAGE.tab, active: false } };
  const sandboxed = { ...PAGE, origin: 'null' };
  const cases = [
    // [what, message, sender, code]
    ['an unknown command', { command: 'format_drive' }, PAGE, 'bad_request'],
    ['no command', { command: undefined }, PAGE, 'bad_request'],
    ['a command of the prototype', { command: 'constructor' }, PAGE, 'bad_request'],
    ['data that is no text', { command: 'sign', data: { text: 'x' } }, PAGE, 'bad_request'],
    ['megabytes of text', { command: 'sign', data: 'x'.repeat(2e6) }, PAGE, 'request_too_large'],
    ['200 characters that the browser escapes', { command: 'sign', data: '<'.repeat(200) }, PAGE, 'request_too_large'],
    ['no click or key press', { command: 'sign', data: 'x', activated: false }, PAGE, 'no_user_action'],
    ['activation not said', { command: 'certificate', activated: 'yes' }, PAGE, 'no_user_action'],
    ['a tab that is not in front', { command: 'sign', data: 'x' }, inactiveTab, 'no_user_action'],
    ['a sandboxed document (Chromium says "null")', { command: 'version' }, sandboxed, 'origin_not_allowed'],
    ['a sandboxed document (the relay says "null")', { command: 'sign', data: 'x', origin: 'null' }, PAGE,
      'origin_not_allowed'],
    ['an http: page of another computer', { command: 'sign', data: 'x' },
      { ...PAGE, origin: 'http://shop.example', url: 'http://shop.example/' }, 'origin_not_allowed'],
  ];
  for (const [what, message, sender, code] of cases) {
    const api = fakeApi(signingHost('secret'));
    const answer = await answerOn(ask(createSigningDesk(api), message, sender));
    assert.equal(answer.error?.code, code, what);
    assert.deepEqual([api.hostRequests, api.windowsOpened], [[], []], what);
  }
});

test('one waiting request per tab: the same tab is told busy, another tab gets its own window', async () => {
  const api = fakeApi(signingHost('secret'));
  const desk = createSigningDesk(api);
  const first = ask(desk, { command: 'certificate' });
  await until(() => api.windowsOpened.length === 1);
  const again = await answerOn(ask(desk, { command: 'sign', data: 'x' }));
  assert.deepEqual(again.error, { code: 'busy', detail: '' });
  assert.deepEqual(api.windowsUpdated, [{ id: 41, focused: true }]);

  const other = ask(desk, { command: 'sign', data: 'y' }, OTHER_SITE);
  await until(() => api.windowsOpened.length === 2);
  const [firstWindow, otherWindow] = [openedWindow(api, 0), openedWindow(api, 1)];
  assert.deepEqual(await fromWindow(desk, otherWindow, 'window-details'),
    { command: 'sign', data: 'y', origin: 'http://localhost:8080', site: 'localhost' });

  desk.onWindowRemoved(99);
  desk.onWindowRemoved(41);
  assert.deepEqual(await answerOn(first), { ok: false, error: { code: 'user_cancelled', detail: '' } });
  assert.deepEqual(await fromWindow(desk, firstWindow, 'window-details'), { gone: true });
  await fromWindow(desk, otherWindow, 'window-cancel');
  assert.equal((await answerOn(other)).error.code, 'user_cancelled');
  assert.deepEqual(api.hostRequests.map((request) => request.command), ['state', 'state'],
    'only the drive checks reach the host without a password');
});

test('a window acts only for its own token, from the window opened for it, and not after a restart', async () => {
  const api = fakeApi(signingHost('secret'));
  const before = createSigningDesk(api);
  ask(before, { command: 'sign', data: 'old text' });
  await until(() => api.windowsOpened.length === 1);
  const oldWindow = openedWindow(api, 0);

  // The background starts again (a service worker is ended and restarted): its state is gone.
  const desk = createSigningDesk(api);
  const port = ask(desk, { command: 'sign', data: 'new text' });
  await until(() => api.windowsOpened.length === 2);
  const newWindow = openedWindow(api, 1);
  assert.notEqual(newWindow.token, oldWindow.token);

  const impostors = [
    ['the old window', oldWindow],
    ['the old window with the new token', { token: newWindow.token, sender: oldWindow.sender }],
    ['a window with no tab', { token: newWindow.token, sender: { url: newWindow.sender.url } }],
  ];
  for (const [what, window] of impostors) {
    assert.deepEqual(await fromWindow(desk, window, 'window-details'), { gone: true }, what);
    assert.deepEqual(await fromWindow(desk, window, 'window-submit', { password: 'secret' }), { done: true }, what);
    await fromWindow(desk, window, 'window-cancel');
  }
  assert.deepEqual(api.hostRequests.map((request) => request.command), ['state', 'state']);
  assert.deepEqual(port.posted, [], 'the new request still waits');
  await fromWindow(desk, newWindow, 'window-submit', { password: 'secret' });
  assert.equal((await answerOn(port)).result.p7s, '3082ABCD');
});

test('a request ends with its page: the window says so and closes, and the tab is served again', async () => {
  // The relay's port goes away when the tab closes or navigates, and when the page gives up waiting.
  const api = fakeApi(signingHost('secret'));
  const desk = createSigningDesk(api, { endedNoticeMs: 0 });
  const gone = ask(desk, { command: 'sign', data: 'x' });
  await until(() => api.windowsOpened.length === 1);
  const window = openedWindow(api);
  gone.drop();
  await until(() => api.closed.length === 1);
  assert.deepEqual(api.broadcast, [{ kind: 'request-ended', request: window.token }]);
  assert.deepEqual(api.closed, [41]);
  assert.deepEqual(gone.posted, []);
  assert.deepEqual(await fromWindow(desk, window, 'window-submit', { password: 'secret' }), { done: true });
  assert.deepEqual(await fromWindow(desk, window, 'window-alive'), { alive: false });

  // A page that leaves while the drive is checked gets no window at all.
  const early = ask(desk, { command: 'certificate' });
  early.drop();
  await tick(10);
  assert.equal(api.windowsOpened.length, 1);

  const next = ask(desk, { command: 'certificate' });
  await until(() => api.windowsOpened.length === 2);
  await fromWindow(desk, openedWindow(api, 1), 'window-submit', { password: 'secret' });
  assert.deepEqual(await answerOn(next), { ok: true, result: { info: INFO } });
  assert.deepEqual(api.hostRequests.map((request) => request.command), ['state', 'state', 'state', 'info']);
});

test('window messages count only from the extension\'s own window page', async () => {
  const api = fakeApi(signingHost('secret'));
  const desk = createSigningDesk(api);
  ask(desk, { command: 'sign', data: 'x' });
  await until(() => api.windowsOpened.length === 1);
  const { token, sender: own } = openedWindow(api);
  for (const sender of [PAGE, { ...own, url: `https://shop.example/confirm.html?request=${token}` }, {}]) {
    assert.equal(await desk.onMessage({ kind: 'window-details', request: token }, sender), undefined);
    assert.equal(await desk.onMessage({ kind: 'window-submit', request: token, password: 'secret' }, sender), undefined);
  }
  assert.deepEqual(api.hostRequests.map((request) => request.command), ['state']);
});

test('host result codes become the page\'s error codes', async () => {
  const cases = [
    ['err_no_storage', 'no_key_drive'], ['err_no_after_crt', 'certificate_expired'], ['err_no_crt', 'no_certificate'],
    ['Error load certificate', 'no_certificate'], ['err_no_sign', 'signing_failed'],
    ['err_no_struct', 'request_too_large'], ['something new', 'signing_failed'],
  ];
  for (const [hostCode, pageCode] of cases) {
    const api = fakeApi((request) => ({ p7s: '', req_id: request.req_id,
      code: request.command === 'state' ? 'ok' : hostCode }));
    const desk = createSigningDesk(api);
    const port = ask(desk, { command: 'sign', data: 'x' });
    await until(() => api.windowsOpened.length === 1);
    await fromWindow(desk, openedWindow(api), 'window-submit', { password: 'p' });
    assert.deepEqual(await answerOn(port), { ok: false, error: { code: pageCode, detail: `the host answered "${hostCode}"` } });
  }
});

test('a text that cannot be signed as shown is refused before the host is asked or a window opens', async () => {
  const api = fakeApi(signingHost('secret'));
  const desk = createSigningDesk(api);
  for (const data of ['Pay 100\u0000 EUR', '', ' \n\u200B\u202E', 'lone \uD800']) {
    const answer = await answerOn(ask(desk, { command: 'sign', data }));
    assert.equal(answer.ok, false, JSON.stringify(data));
    assert.equal(answer.error.code, 'bad_request', JSON.stringify(data));
    assert.ok(answer.error.detail.length > 0);
  }
  assert.deepEqual(api.hostRequests, []);
  assert.deepEqual(api.windowsOpened, []);
});

// A host whose replies wait until released; running counts its processes.
function slowHost() {
  const host = { running: 0, most: 0, pending: [], order: [] };
  host.answer = (request) => new Promise((resolve) => {
    host.running += 1;
    host.most = Math.max(host.most, host.running);
    host.order.push(request.command);
    host.pending.push(() => {
      host.running -= 1;
      resolve({ p7s: request.command === 'version' ? '1.01' : '', req_id: request.req_id, code: 'ok' });
    });
  });
  // Lets the oldest running process reply.
  host.release = async () => {
    await until(() => host.pending.length > 0);
    host.pending.shift()();
    await tick();
  };
  return host;
}

test('at most four host processes run at once; the sites take turns, and a request that ended never starts one', async () => {
  const host = slowHost();
  const api = fakeApi(host.answer);
  const desk = createSigningDesk(api);
  const flood = Array.from({ length: 120 }, () => ask(desk, { command: 'status' }));
  await tick();
  assert.equal(host.running, 4);
  const other = ask(desk, { command: 'version' }, OTHER_SITE);
  // Pages that give up while they wait in line (their timeout) start no host at all.
  for (const port of flood.slice(100)) port.drop();
  await host.release();
  assert.deepEqual(host.order.slice(-1), ['version'], 'the other site goes next');
  while (host.order.length < 101) await host.release();
  while (host.pending.length > 0) await host.release();
  await tick(10);
  assert.equal(host.most, 4);
  assert.equal(host.order.length, 101, 'the 20 that gave up were never sent');
  assert.deepEqual((await answerOn(other)).result.host, '1.01');
  assert.deepEqual(await answerOn(flood[99]), { ok: true, result: { keyDrive: true } });
});
