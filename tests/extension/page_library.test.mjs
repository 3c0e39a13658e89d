// drivesign.js: the relay protocol from the page's side, time limits, errors
// and the request size limit.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  DriveSignError, HOST_REQUEST_LIMIT, REPLY_TYPE, REQUEST_TYPE, certificateFromInfo, hexToBytes, isoDate,
  relayRequest, requestBytes, sign,
} from '../../extension/page/drivesign.js';
import { FakeWindow, tick } from './fake_window.mjs';

// A window whose relay acknowledges every request and answers with answer(request).
function windowWithRelay(answer) {
  const win = new FakeWindow();
  win.addEventListener('message', (event) => {
    const message = event.data;
    if (message.type !== REQUEST_TYPE) return;
    win.deliver({ type: REPLY_TYPE, id: message.id, accepted: true }, win);
    const reply = answer(message);
    if (reply) setTimeout(() => win.deliver({ type: REPLY_TYPE, id: message.id, ...reply }, win));
  });
  return win;
}

test('a request carries its command, data and a fresh id, and resolves with the reply for that id', async () => {
  const win = windowWithRelay((request) => ({ ok: true, result: { echo: request.data } }));
  const [first, second] = await Promise.all([relayRequest(win, 'sign', 'a'), relayRequest(win, 'sign', 'b')]);
  assert.deepEqual([first, second], [{ echo: 'a' }, { echo: 'b' }]);
  const requests = win.posted.filter((message) => message.type === REQUEST_TYPE);
  assert.equal(requests.length, 2);
  assert.notEqual(requests[0].id, requests[1].id);
  assert.match(requests[0].id, /^[0-9a-f]{24}$/);
  assert.deepEqual({ ...requests[0], id: '' }, { type: REQUEST_TYPE, id: '', command: 'sign', data: 'a' });
});

test('replies from another window, of another type or for another id are ignored', async () => {
  const win = new FakeWindow();
  const other = new FakeWindow();
  const pending = relayRequest(win, 'version', '', 1000);
  await tick();
  const { id } = win.posted[0];
  win.deliver({ type: REPLY_TYPE, id, ok: true, result: 'from a frame' }, other);
  win.deliver({ type: 'something-else', id, ok: true, result: 'wrong type' }, win);
  win.deliver({ type: REPLY_TYPE, id: `${id}0`, ok: true, result: 'wrong id' }, win);
  win.deliver(null, win);
  win.deliver({ type: REPLY_TYPE, id, ok: true, result: 'right' }, win);
  assert.equal(await pending, 'right');
});

test('time limits: no acknowledgement means no extension; an acknowledged request still times out', async () => {
  const silent = new FakeWindow();
  await assert.rejects(relayRequest(silent, 'status', '', 50), (error) => {
    assert.ok(error instanceof DriveSignError);
    assert.equal(error.code, 'timeout');
    assert.match(error.message, /not installed or not enabled/);
    return true;
  });
  const slow = windowWithRelay(() => null);
  await assert.rejects(relayRequest(slow, 'sign', 'x', 80), { code: 'timeout', message: /no answer within 80 ms/ });
});

test('error replies become DriveSignError with a stable code and a readable message', async () => {
  const cases = [
    [{ code: 'host_not_found', detail: 'Specified native messaging host not found.' }, 'host_not_found',
      /drivesign doctor.*Specified native messaging host not found\./],
    [{ code: 'no_key_drive' }, 'no_key_drive', /No key drive/],
    [{ code: 'busy' }, 'busy', /Another drivesign request/],
    [{ code: 'bad_request', detail: 'the text is empty' }, 'bad_request', /cannot be signed as it is\. \(the text is empty\)/],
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

test('requestBytes counts each character as the browsers write it in the host request', () => {
  const empty = requestBytes('sign', '');
  assert.equal(empty, '{"command":"sign","req_id":"9999999999","password":"","data":""}'.length);
  const cases = [['a', 1], ['é', 2], ['€', 3], ['🙂', 4], ['\r\n', 4], ['"', 2], ['\\', 2], ['<', 6],
    ['\u0001', 6], ['\u2028', 6], ['\ud800', 6]];
  for (const [text, bytes] of cases) assert.equal(requestBytes('sign', text) - empty, bytes, JSON.stringify(text));
});

test('sign refuses a text over the host limit before anything is sent', async () => {
  const win = windowWithRelay(() => ({ ok: true, result: { p7s: '3000', info: {} } }));
  globalThis.window = win;
  try {
    const room = HOST_REQUEST_LIMIT - requestBytes('sign', '');
    await sign('a'.repeat(room));
    assert.equal(win.posted.length, 1, 'a text that just fits is sent');
    await assert.rejects(sign('a'.repeat(room + 1)), { code: 'request_too_large' });
    await assert.rejects(sign('<'.repeat(Math.ceil(room / 6) + 1)), { code: 'request_too_large' });
    assert.equal(win.posted.length, 1);
  } finally {
    delete globalThis.window;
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
