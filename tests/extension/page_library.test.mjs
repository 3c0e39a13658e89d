// drivesign.js: the relay protocol from the page's side, time limits and
// errors.

import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { test } from 'node:test';

import {
  DriveSignError, ERROR_CODES, ERROR_MESSAGES, EXTENSION_MARKER, ErrorCode, REQUEST_TYPE, SETUP_URL,
  certificateFromInfo, extensionPresent, hexToBytes, isoDate,
  relayRequest, sign,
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
  await assert.rejects(relayRequest(win, 'version', '', 200), { code: 'timeout', detail: 'no answer within 200 ms' });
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
    assert.equal(error.message, `The drivesign extension is not installed in this browser, or not allowed on this site: see ${SETUP_URL}`);
    assert.match(error.detail, /not installed or not enabled/);
    return true;
  });
  const slow = windowWithRelay(() => null);
  await assert.rejects(relayRequest(slow, 'sign', 'x', 80),
    { code: 'timeout', message: 'drivesign did not answer in time. Try again.', detail: 'no answer within 80 ms' });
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
      assert.match(error.detail, /not installed or not enabled/, what);
      return true;
    });
    assert.equal(win.posted.length, atOnce ? 0 : 1, what);
    for (const { ports } of win.posted) ports[0].close();
  }
});

test('error replies become DriveSignError: a message for people, the technical text in detail', async () => {
  const cases = [
    // [the extension's error, code, message, detail]
    [{ code: 'host_not_found', detail: 'Specified native messaging host not found.' }, 'host_not_found',
      `drivesign is not set up in this browser: see ${SETUP_URL}`, 'Specified native messaging host not found.'],
    [{ code: 'no_key_drive', detail: 'the host answered "err_no_storage"' }, 'no_key_drive',
      'Plug in the USB stick that holds your signing key.', 'the host answered "err_no_storage"'],
    [{ code: 'request_too_large', detail: '1100 bytes on the wire' }, 'request_too_large',
      'This text is too long to be signed.', '1100 bytes on the wire'],
    [{ code: 'busy', detail: '' }, 'busy', /^A drivesign window is already waiting/, ''],
    [{ code: 'made_up', detail: 'made up' }, 'signing_failed', /^Something went wrong and nothing was signed/, 'made up'],
    [undefined, 'signing_failed', /^Something went wrong/, ''],
  ];
  for (const [error, code, message, detail] of cases) {
    const win = windowWithRelay(() => ({ ok: false, error }));
    await assert.rejects(relayRequest(win, 'sign', 'x'), (thrown) => {
      assert.equal(thrown.name, 'DriveSignError');
      assert.deepEqual({ code: thrown.code, detail: thrown.detail }, { code, detail });
      if (typeof message === 'string') assert.equal(thrown.message, message);
      else assert.match(thrown.message, message);
      return true;
    });
  }
});

// Runs use with navigator.language set to language, as a browser sets it, in
// a page whose root element has the lang attribute pageLanguage ("" when none).
function inBrowserLanguage(language, use, pageLanguage = '') {
  const globals = { navigator: { language }, document: { documentElement: { lang: pageLanguage } } };
  const before = Object.fromEntries(Object.keys(globals).map((name) => [name, Object.getOwnPropertyDescriptor(globalThis, name)]));
  for (const [name, value] of Object.entries(globals)) Object.defineProperty(globalThis, name, { value, configurable: true });
  try {
    return use();
  } finally {
    for (const [name, descriptor] of Object.entries(before)) {
      if (descriptor) Object.defineProperty(globalThis, name, descriptor);
      else delete globalThis[name];
    }
  }
}

const LOCALES = new URL('../../extension/webextension/_locales/', import.meta.url);
const extensionMessages = (language) => JSON.parse(readFileSync(new URL(`${language}/messages.json`, LOCALES), 'utf8'));

test('every error has a message in each language, from the same keys as the extension\'s messages', () => {
  const languages = Object.keys(ERROR_MESSAGES);
  assert.deepEqual(languages.sort(), readdirSync(LOCALES).sort(), 'the page speaks the extension\'s languages');
  const keys = [...ERROR_CODES, 'extension_missing'].map((situation) => `error_${situation}`).sort();
  for (const language of languages) {
    assert.deepEqual(Object.keys(ERROR_MESSAGES[language]).sort(), keys, language);
    const extension = extensionMessages(language);
    for (const key of keys) assert.equal(ERROR_MESSAGES[language][key], extension[key]?.message, `${language} ${key}`);
  }
  // The extension's own tables hold the same keys in each language.
  const extensionKeys = languages.map((language) => Object.keys(extensionMessages(language)).sort());
  for (const other of extensionKeys) assert.deepEqual(other, extensionKeys[0]);
});

test('the message follows the page\'s language, then the browser\'s; the code and detail stay; no message names a command', () => {
  const rows = [
    ['de-DE', 'no_key_drive', 'Stecken Sie den USB-Stick ein, auf dem Ihr Signaturschlüssel liegt.'],
    ['de', 'host_not_found', `drivesign ist in diesem Browser nicht eingerichtet: siehe ${SETUP_URL}`],
    ['en-GB', 'no_key_drive', 'Plug in the USB stick that holds your signing key.'],
    ['fr-FR', 'no_key_drive', 'Plug in the USB stick that holds your signing key.'],
    [undefined, 'no_key_drive', 'Plug in the USB stick that holds your signing key.'],
    // The page's own language comes first; one without a table leaves it to the browser's.
    ['de-DE', 'no_key_drive', 'Plug in the USB stick that holds your signing key.', 'en'],
    ['en-US', 'no_key_drive', 'Stecken Sie den USB-Stick ein, auf dem Ihr Signaturschlüssel liegt.', 'de-AT'],
    ['de', 'no_key_drive', 'Stecken Sie den USB-Stick ein, auf dem Ihr Signaturschlüssel liegt.', 'fr'],
    ['fr', 'no_key_drive', 'Plug in the USB stick that holds your signing key.', 'it'],
  ];
  for (const [language, code, message, pageLanguage] of rows) {
    const error = inBrowserLanguage(language, () => new DriveSignError(code, 'technical'), pageLanguage);
    assert.deepEqual([error.code, error.message, error.detail], [code, message, 'technical'], `${language} ${pageLanguage}`);
  }
  for (const [language, table] of Object.entries(ERROR_MESSAGES)) {
    for (const code of ERROR_CODES) {
      const error = inBrowserLanguage(language, () => new DriveSignError(code, 'technical'));
      assert.equal(error.message, table[`error_${code}`].replace('$URL$', SETUP_URL), `${language} ${code}`);
      assert.doesNotMatch(error.message, /\$|drivesign (doctor|install)|err_|\b[a-z]+_[a-z_]+\b/, `${language} ${code}`);
      if (language !== 'en') assert.notEqual(error.message, ERROR_MESSAGES.en[`error_${code}`], `${language} ${code}`);
    }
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

test('sign() resolves with the exact text it sent to be signed, beside the signature', async () => {
  const text = 'Pay 100 EUR\nto ACME \u{1F600}';
  const info = { subj: '/CN=Zo\\xC3\\xAB Tester', issuer: '/CN=CA', serial: '01', algoritm: 'rsaEncryption',
    notbefore: '01.01.2026 00:00', notafter: '01.01.2027 00:00' };
  globalThis.window = windowWithRelay(() => ({ ok: true, result: { p7s: '3082', info } }));
  try {
    const result = await sign(text);
    assert.equal(globalThis.window.posted[0].data.data, text);
    assert.equal(result.text, text);
    assert.deepEqual(result.signature, Uint8Array.of(0x30, 0x82));
    assert.equal(result.certificate.name, 'Zoë Tester');
  } finally {
    delete globalThis.window;
  }
});

test('ErrorCode names each code of ERROR_CODES once, and an error\'s code compares equal to it', () => {
  assert.deepEqual(Object.values(ErrorCode), [...ERROR_CODES]);
  assert.ok(Object.isFrozen(ErrorCode));
  for (const [name, code] of Object.entries(ErrorCode)) {
    const camel = code.split('_').map((word) => word[0].toUpperCase() + word.slice(1)).join('');
    assert.equal(name, camel);
  }
  assert.equal(new DriveSignError('no_user_action').code, ErrorCode.NoUserAction);
});
