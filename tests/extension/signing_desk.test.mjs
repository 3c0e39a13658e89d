// The extension's background: host requests, the window's password round
// trips, one request at a time, and what the page is told.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createSigningDesk } from '../../extension/webextension/signing_desk.js';
import { tick } from './fake_window.mjs';

const EXTENSION_URL = 'chrome-extension://extension-under-test/';
const WINDOW_URL = `${EXTENSION_URL}confirm.html`;
const PAGE = { tab: { id: 1 }, origin: 'https://shop.example', url: 'https://shop.example/checkout' };
const INFO = { algoritm: 'id-ecPublicKey', issuer: '/CN=CA', notafter: '01.02.2030 00:00',
  notbefore: '01.01.2024 00:00', serial: '01', subj: '/CN=Signer' };

// An extension API whose host answers with host(request) and whose windows are recorded.
function fakeApi(host) {
  const api = {
    hostRequests: [],
    windows: [],
    closed: [],
    runtime: {
      getURL: (path) => `${EXTENSION_URL}${path}`,
      getManifest: () => ({ version: '9.9.9' }),
      async sendNativeMessage(name, request) {
        assert.equal(name, 'org.drivesign.host');
        api.hostRequests.push(request);
        return host(request);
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
    windowsUpdated: [],
    windowsOpened: [],
  };
  return api;
}

// The window of request number: the sender of its messages.
const windowSender = (number) => ({ url: `${WINDOW_URL}?request=${number}`, tab: { id: 9 } });

// A host with a key drive whose container opens with password.
function signingHost(password) {
  return (request) => {
    if (request.command === 'state') return { p7s: '', req_id: request.req_id, code: 'ok' };
    if (request.password !== password) return { p7s: '', req_id: request.req_id, code: 'err_no_pass' };
    if (request.command === 'info') return { ...INFO, req_id: request.req_id };
    return { p7s: '3082ABCD', req_id: request.req_id, code: 'ok' };
  };
}

test('version and status go straight to the host, with the four members', async () => {
  const api = fakeApi((request) => ({ p7s: request.command === 'version' ? '1.01' : '', req_id: request.req_id,
    code: request.command === 'state' ? 'err_no_storage' : 'ok' }));
  const desk = createSigningDesk(api);
  assert.deepEqual(await desk.onMessage({ kind: 'page-request', command: 'version', data: '' }, PAGE),
    { ok: true, result: { host: '1.01', extension: '9.9.9' } });
  assert.deepEqual(await desk.onMessage({ kind: 'page-request', command: 'status', data: '' }, PAGE),
    { ok: true, result: { keyDrive: false } });
  assert.deepEqual(api.hostRequests, [
    { command: 'version', req_id: '1', password: '', data: '' },
    { command: 'state', req_id: '2', password: '', data: '' },
  ]);
  assert.deepEqual(api.windowsOpened, []);
});

test('a host the browser cannot start is reported with the browser\'s message', async () => {
  const api = fakeApi(() => { throw new Error('Specified native messaging host not found.'); });
  const answer = await createSigningDesk(api).onMessage({ kind: 'page-request', command: 'version', data: '' }, PAGE);
  assert.deepEqual(answer, { ok: false, error: { code: 'host_not_found', detail: 'Specified native messaging host not found.' } });
});

test('sign: the window learns who asks for what; a wrong password keeps it open; the right one signs', async () => {
  const api = fakeApi(signingHost('secret'));
  const desk = createSigningDesk(api);
  const answer = desk.onMessage({ kind: 'page-request', command: 'sign', data: 'Pay 5 €' }, PAGE);
  await tick();
  assert.equal(api.windowsOpened.length, 1);
  assert.equal(api.windowsOpened[0].url, `${WINDOW_URL}?request=1`);
  assert.equal(api.windowsOpened[0].type, 'popup');

  assert.deepEqual(await desk.onMessage({ kind: 'window-details', request: '1' }, windowSender(1)),
    { command: 'sign', data: 'Pay 5 €', origin: 'https://shop.example' });
  assert.deepEqual(await desk.onMessage({ kind: 'window-submit', request: '1', password: 'wrong' }, windowSender(1)),
    { done: false, wrongPassword: true });
  assert.deepEqual(api.closed, []);
  assert.deepEqual(await desk.onMessage({ kind: 'window-submit', request: '1', password: 'secret' }, windowSender(1)),
    { done: true });
  assert.deepEqual(await answer, { ok: true, result: { p7s: '3082ABCD', info: INFO } });
  assert.deepEqual(api.closed, [41]);
  assert.deepEqual(api.hostRequests.map((request) => [request.command, request.password, request.data]), [
    ['state', '', ''], ['sign', 'wrong', 'Pay 5 €'], ['sign', 'secret', 'Pay 5 €'], ['info', 'secret', ''],
  ]);
});

test('no password is asked for without a key drive or a host', async () => {
  const noDrive = fakeApi((request) => ({ p7s: '', req_id: request.req_id, code: 'err_no_storage' }));
  assert.equal((await createSigningDesk(noDrive).onMessage(
    { kind: 'page-request', command: 'sign', data: 'x' }, PAGE)).error.code, 'no_key_drive');
  const noHost = fakeApi(() => { throw new Error('No such native application org.drivesign.host'); });
  assert.equal((await createSigningDesk(noHost).onMessage(
    { kind: 'page-request', command: 'certificate', data: '' }, PAGE)).error.code, 'host_not_found');
  assert.deepEqual([...noDrive.windowsOpened, ...noHost.windowsOpened], []);
});

test('one request at a time; closing the window or Cancel ends it as cancelled', async () => {
  const api = fakeApi(signingHost('secret'));
  const desk = createSigningDesk(api);
  const first = desk.onMessage({ kind: 'page-request', command: 'certificate', data: '' }, PAGE);
  await tick();
  const second = await desk.onMessage({ kind: 'page-request', command: 'sign', data: 'x' }, PAGE);
  assert.deepEqual(second.error, { code: 'busy', detail: '' });
  assert.deepEqual(api.windowsUpdated, [{ id: 41, focused: true }]);
  desk.onWindowRemoved(99);
  desk.onWindowRemoved(41);
  assert.deepEqual(await first, { ok: false, error: { code: 'user_cancelled', detail: '' } });

  const third = desk.onMessage({ kind: 'page-request', command: 'sign', data: 'x' }, PAGE);
  await tick();
  assert.deepEqual(await desk.onMessage({ kind: 'window-details', request: '1' }, windowSender(1)), { gone: true });
  await desk.onMessage({ kind: 'window-cancel', request: '2' }, windowSender(2));
  assert.equal((await third).error.code, 'user_cancelled');
  assert.deepEqual(api.hostRequests.map((request) => request.command), ['state', 'state'],
    'only the drive check reaches the host without a password');
});

test('window messages count only from the extension\'s own window page', async () => {
  const api = fakeApi(signingHost('secret'));
  const desk = createSigningDesk(api);
  desk.onMessage({ kind: 'page-request', command: 'sign', data: 'x' }, PAGE);
  await tick();
  for (const sender of [PAGE, { url: 'https://shop.example/confirm.html?request=1' }, {}]) {
    assert.equal(await desk.onMessage({ kind: 'window-details', request: '1' }, sender), undefined);
    assert.equal(await desk.onMessage({ kind: 'window-submit', request: '1', password: 'secret' }, sender), undefined);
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
    const answer = desk.onMessage({ kind: 'page-request', command: 'sign', data: 'x' }, PAGE);
    await tick();
    await desk.onMessage({ kind: 'window-submit', request: '1', password: 'p' }, windowSender(1));
    assert.deepEqual(await answer, { ok: false, error: { code: pageCode, detail: `the host answered "${hostCode}"` } });
  }
});

test('a text that cannot be signed as shown is refused before the host is asked or a window opens', async () => {
  const api = fakeApi(signingHost('secret'));
  const desk = createSigningDesk(api);
  for (const data of ['Pay 100\u0000 EUR', '', ' \n\u200B\u202E', 'lone \uD800']) {
    const answer = await desk.onMessage({ kind: 'page-request', command: 'sign', data }, PAGE);
    assert.equal(answer.ok, false, JSON.stringify(data));
    assert.equal(answer.error.code, 'bad_request', JSON.stringify(data));
    assert.ok(answer.error.detail.length > 0);
  }
  assert.deepEqual(api.hostRequests, []);
  assert.deepEqual(api.windowsOpened, []);
});
