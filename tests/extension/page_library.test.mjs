// drivesign.js: the relay protocol from the page's side, time limits and
// errors.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  DriveSignError, EXTENSION_MARKER, REQUEST_TYPE, certificateFromInfo, extensionPresent, hexToBytes, isoDate,
  relayRequest,
} from '../../extension/page/drivesign.js';
import { FakeWindow, until } from './fake_window.mjs';

// A window marked as the relay marks it, that answers no request (a relay
// that does not work, or a mark the page made itself).
function markedWindow() {
  const win = new FakeWindow();
  win.document.documentElement.setAttribute(EXTENSION_MARKER, '');
  return win;
}

// A window whose relay acknowledges every request on its port and answers
// there with answer(request); what the page sends on the ports is kept in heard.
function windowWithRelay(answer) {
  const win = markedWindow();
  win.heard = [];
  win.addEventListener('message', (event) => {
    const message = event.data;
    if (message.type !== REQUEST_TYPE) return;
    const [port] = event.ports;
    port.onmessage = (heard) => win.heard.push(heard.data);
    port.postMessage({ accepted: true });
    const reply = answer(message);
    if (reply) setTimeout(() => port.postMessage(reply));
  });
  return win;
}

test('each request goes to the page\'s own origin with its own port, and its reply comes on that port', async () => {
  const win = windowWithRelay((request) => ({ ok: true, result: { echo: request.data } }));
  const [first, second] = await Promise.all([relayRequest(win, 'sign', 'a'), relayRequest(win, 'sign', 'b')]);
  assert.deepEqual([first, second], [{ echo: 'a' }, { echo: 'b' }]);
  assert.equal(win.posted.length, 2);
  for (const [index, { data, targetOrigin, ports }] of win.posted.entries()) {
    assert.deepEqual(data, { type: REQUEST_TYPE, command: 'sign', data: ['a', 'b'][index] });
    assert.equal(targetOrigin, '/');
    assert.equal(ports.length, 1);
  }
  assert.notEqual(win.posted[0].ports[0], win.posted[1].ports[0]);
});

test('a reply posted to the window, or anything but an answer on the port, is not taken', async () => {
  const win = markedWindow();
  let relayPort;
  win.addEventListener('message', (event) => {
    if (event.data.type !== REQUEST_TYPE) return;
    [relayPort] = event.ports;
    win.deliver({ type: 'drivesign:reply', ok: true, result: 'forged on the window' }, win);
    relayPort.postMessage(null);
    relayPort.postMessage('text');
    relayPort.postMessage({ accepted: true });
  });
  await assert.rejects(relayRequest(win, 'version', '', 200), { code: 'timeout', message: /no answer within 200 ms/ });
  relayPort.close();
});

test('time limits: no acknowledgement means no extension; either way the page tells the relay it gave up', async () => {
  const silent = markedWindow();
  const heardBySilent = [];
  silent.addEventListener('message', (event) => {
    event.ports[0].onmessage = (heard) => heardBySilent.push(heard.data);
  });
  await assert.rejects(relayRequest(silent, 'status', '', 50), (error) => {
    assert.ok(error instanceof DriveSignError);
    assert.equal(error.code, 'timeout');
    assert.match(error.message, /not installed or not enabled/);
    return true;
  });
  const slow = windowWithRelay(() => null);
  await assert.rejects(relayRequest(slow, 'sign', 'x', 80), { code: 'timeout', message: /no answer within 80 ms/ });
  await until(() => heardBySilent.length === 1 && slow.heard.length === 1);
  assert.deepEqual([heardBySilent, slow.heard], [[{ cancel: true }], [{ cancel: true }]]);
  for (const { ports } of [...silent.posted, ...slow.posted]) ports[0].close();
});

test('without the relay\'s mark on a parsed document a call is answered at once; while it loads, the acknowledgement tells', async () => {
  const rows = [
    // [document.readyState, marked, answered at once, without posting the request]
    ['complete', false, true],
    ['interactive', false, true],
    ['loading', false, false],
    ['complete', true, false],
  ];
  for (const [readyState, marked, atOnce] of rows) {
    const win = marked ? markedWindow() : new FakeWindow();
    win.document.readyState = readyState;
    const what = `${readyState}, ${marked ? 'marked' : 'not marked'}`;
    assert.equal(extensionPresent(win), marked, what);
    await assert.rejects(relayRequest(win, 'version', '', 50), (error) => {
      assert.equal(error.code, 'timeout', what);
      assert.match(error.message, /not installed or not enabled/, what);
      return true;
    });
    assert.equal(win.posted.length, atOnce ? 0 : 1, what);
    for (const { ports } of win.posted) ports[0].close();
  }
});

test('error replies become DriveSignError with a stable code and a readable message', async () => {
  const cases = [
    [{ code: 'host_not_found', detail: 'Specified native messaging host not found.' }, 'host_not_found',
      /drivesign doctor.*Specified native messaging host not found\./],
    [{ code: 'no_key_drive' }, 'no_key_drive', /No key drive/],
    [{ code: 'busy' }, 'busy', /Another drivesign request/],
    [{ code: 'no_user_action' }, 'no_user_action', /click or key press/],
    [{ code: 'origin_not_allowed' }, 'origin_not_allowed', /only https: pages/],
    [{ code: 'bad_request', detail: 'the text is empty' }, 'bad_request', /cannot be signed as it is.*\(the text is empty\)/],
    [{ code: 'made_up' }, 'signing_failed', /could not be made/],
    [undefined, 'signing_failed', /could not be made/],
  ];
  for (const [error, code, message] of cases) {
    const win = windowWithRelay(() => ({ ok: false, error }));
    await assert.rejects(relayRequest(win, 'sign', 'x'), (thrown) => {
      assert.equal(thrown.name, 'DriveSignError');
      assert.equal(thrown.code, code);
      assert.match(thrown.message, message);
      return true;
    });
  }
});

test('host dates become ISO 8601 UTC; the certificate fields get readable names', () => {
  assert.equal(isoDate('31.08.2021 17:33'), '2021-08-31T17:33:00Z');
  assert.equal(isoDate('--.--.---- --:--'), null);
  assert.equal(isoDate(undefined), null);
  assert.deepEqual(certificateFromInfo({
    algoritm: 'id-ecPublicKey', issuer: '/CN=CA', notafter: '01.02.2030 00:00', notbefore: '31.12.2024 23:59',
    serial: '0A', subj: '/CN=Signer', req_id: '3',
  }), {
    name: 'Signer', organization: null, issuerName: 'CA', keyType: 'EC',
    subject: '/CN=Signer', issuer: '/CN=CA', serial: '0A', algorithm: 'id-ecPublicKey',
    notBefore: '31.12.2024 23:59', notAfter: '01.02.2030 00:00',
    notBeforeIso: '2024-12-31T23:59:00Z', notAfterIso: '2030-02-01T00:00:00Z',
  });
});

test('hexToBytes reads the host hex and refuses anything else', () => {
  assert.deepEqual(Array.from(hexToBytes('30A0ff')), [0x30, 0xa0, 0xff]);
  assert.throws(() => hexToBytes('30A'), TypeError);
  assert.throws(() => hexToBytes('3G'), TypeError);
});
