// The content script's relay between the page and the background.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

import { EXTENSION_MARKER, REQUEST_TYPE, extensionPresent } from '../../extension/page/drivesign.js';
import { needsPassword } from '../../extension/webextension/host_replies.js';
import { HOST_REQUEST_LIMIT } from '../../extension/webextension/request_size.js';
import { REQUEST_PORT } from '../../extension/webextension/signing_desk.js';
import { FakeWindow, tick, until } from './fake_window.mjs';
import { FakeRuntimePort } from './fake_port.mjs';

const RELAY_SOURCE = readFileSync(new URL('../../extension/webextension/relay.js', import.meta.url), 'utf8');

// The relay started on a fake window, with a runtime whose ports are kept in
// connected; a port's first message calls answer(message, port) when given.
function startRelay(answer) {
  const context = vm.createContext({});
  vm.runInContext(RELAY_SOURCE, context);
  const win = new FakeWindow();
  const connected = [];
  context.startRelay(win, {
    connect({ name }) {
      const port = new FakeRuntimePort(name);
      const post = port.postMessage.bind(port);
      port.postMessage = (message) => {
        post(message);
        if (answer) setTimeout(() => answer(message, port));
      };
      connected.push(port);
      return port;
    },
  });
  return { win, connected, context };
}

// The page's side of one request: posts it with its port to win; its
// messages from the relay arrive in heard.
function pageRequest(win, command, data = '') {
  const { port1, port2 } = new MessageChannel();
  const heard = [];
  port1.onmessage = (event) => heard.push(event.data);
  win.deliver({ type: REQUEST_TYPE, command, data }, win, [port2]);
  return { port: port1, heard };
}

const answeredWith = (result) => (message, port) => port.receive({ ok: true, result });

test('the relay\'s texts are those of the page library and the background, and it marks the page as served', () => {
  const { context, win } = startRelay();
  assert.equal(extensionPresent(win), true);
  assert.equal(vm.runInContext('EXTENSION_MARKER', context), EXTENSION_MARKER);
  assert.equal(vm.runInContext('REQUEST_TYPE', context), REQUEST_TYPE);
  assert.equal(vm.runInContext('REQUEST_PORT', context), REQUEST_PORT);
  assert.equal(vm.runInContext('HOST_REQUEST_LIMIT', context), HOST_REQUEST_LIMIT);
  assert.deepEqual(Array.from(vm.runInContext('WINDOW_COMMANDS', context)),
    ['version', 'status', 'certificate', 'sign'].filter(needsPassword));
});

test('only requests of the page\'s own window with one port are relayed, and no other listener sees them', async () => {
  const { win, connected } = startRelay(answeredWith('fine'));
  const seenByPage = [];
  win.addEventListener('message', (event) => seenByPage.push(event.data));
  const request = { type: REQUEST_TYPE, command: 'sign', data: 'text' };
  const { port1, port2 } = new MessageChannel();
  win.deliver(request, new FakeWindow(), [port2]);
  win.deliver({ ...request, type: 'other' }, win, [port2]);
  win.deliver(request, win, []);
  win.deliver(request, win, [port2, port1]);
  win.deliver(null, win);
  await tick();
  assert.deepEqual(connected, []);
  assert.deepEqual(seenByPage, [request, { ...request, type: 'other' }, null],
    'what is not the page\'s own request stays the page\'s');
  port1.close();

  const { port, heard } = pageRequest(win, 'sign', 'text');
  await until(() => heard.length === 2);
  assert.equal(seenByPage.length, 3, 'the request and its port are the relay\'s alone');
  assert.equal(connected.length, 1);
  assert.equal(connected[0].name, REQUEST_PORT);
  assert.deepEqual(connected[0].posted,
    [{ command: 'sign', data: 'text', activated: false, origin: 'https://shop.example' }]);
  assert.deepEqual(heard, [{ accepted: true }, { ok: true, result: 'fine' }]);
  assert.equal(connected[0].disconnected, true);
  assert.deepEqual(win.posted, [], 'nothing is posted to the window');
  port.close();
});

test('one click or key press lets one request for the window through, and only while the page is activated', async () => {
  const { win, connected } = startRelay(answeredWith('x'));
  const activated = async (command) => {
    const { port, heard } = pageRequest(win, command);
    await until(() => heard.length === 2);
    port.close();
    return connected.at(-1).posted[0].activated;
  };
  assert.equal(await activated('sign'), false, 'no click');
  win.click();
  assert.equal(await activated('version'), false, 'version needs no click and uses none up');
  assert.equal(await activated('sign'), true);
  assert.equal(await activated('certificate'), false, 'the same click again');
  win.click();
  win.navigator.userActivation.isActive = false;
  assert.equal(await activated('certificate'), false, 'a click whose activation has expired');
  win.click();
  delete win.navigator.userActivation;
  assert.equal(await activated('certificate'), false, 'a browser that cannot tell');
});

test('only input that activates the page itself counts, while its activation lasts', async () => {
  const { win, connected } = startRelay(answeredWith('x'));
  const activated = async () => {
    const { port, heard } = pageRequest(win, 'sign', 'text');
    await until(() => heard.length === 2);
    port.close();
    return connected.at(-1).posted[0].activated;
  };
  // Each row: what the person does after a click that already started a
  // request, while the page is still activated (by that click, or by input in
  // one of its frames, which the page's document does not see).
  const rows = [
    ['Escape', () => win.input('keydown', { key: 'Escape' }), false],
    ['Shift alone', () => win.input('keydown', { key: 'Shift' }), false],
    ['Control alone', () => win.input('keydown', { key: 'Control' }), false],
    ['a key held down', () => win.input('keydown', { key: 'a', repeat: true }), false],
    ['a key typed in an input method', () => win.input('keydown', { key: 'Process', isComposing: true }), false],
    ['a touch pointer pressed (it activates when lifted)', () => win.input('pointerdown', { pointerType: 'touch' }), false],
    ['a mouse pointer lifted', () => win.input('pointerup', { pointerType: 'mouse' }), false],
    ['a click in a frame of the page', () => {}, false],
    ['an untrusted key press', () => win.dispatchEvent(Object.assign(new Event('keydown'), { key: 'a' })), false],
    ['a letter', () => win.input('keydown', { key: 'a' }), true],
    ['Enter', () => win.input('keydown', { key: 'Enter' }), true],
    ['a finger lifted', () => win.input('touchend'), true],
    ['a pen lifted', () => win.input('pointerup', { pointerType: 'pen' }), true],
  ];
  for (const [what, act, expected] of rows) {
    win.click();
    await activated();
    act();
    assert.equal(await activated(), expected, what);
  }
  // A click whose activation is over, then activation passed on from a frame.
  win.click();
  win.now += 5001;
  assert.equal(await activated(), false, 'a click more than 5 s ago');
});

test('the request ends in the background when the page gives up or leaves', async () => {
  const { win, connected } = startRelay();
  const gaveUp = pageRequest(win, 'sign', 'a');
  gaveUp.port.postMessage({ cancel: true });
  await until(() => connected[0].disconnected);

  const left = pageRequest(win, 'certificate');
  win.dispatchEvent(new Event('pagehide'));
  await until(() => left.heard.length === 2);
  assert.equal(connected[1].disconnected, true);
  assert.deepEqual(left.heard, [{ accepted: true }, { ok: false, error: { code: 'timeout', detail: 'the page was left' } }]);
  gaveUp.port.close();
  left.port.close();
});

test('a background that cannot be reached is reported to the page', async () => {
  const { win } = startRelay((message, port) => port.drop(new Error('Could not establish connection.')));
  const { port, heard } = pageRequest(win, 'version');
  await until(() => heard.length === 2);
  assert.equal(heard[1].error.code, 'timeout');
  assert.match(heard[1].error.detail, /did not answer: Could not establish connection\./);
  port.close();
});

test('a text longer than the host reads is refused at once, without a word to the background', async () => {
  const { win, connected } = startRelay(answeredWith('x'));
  const limit = 'x'.repeat(HOST_REQUEST_LIMIT);
  for (const [command, data] of [['sign', `${limit}x`], ['sign', 'é'.repeat(32 * 1024 * 1024)], [`${limit}x`, '']]) {
    win.click();
    const { port, heard } = pageRequest(win, command, data);
    await until(() => heard.length === 2);
    port.close();
    assert.equal(heard[1].error.code, 'request_too_large', command.slice(0, 10));
    assert.match(heard[1].error.detail, /more than the 1023 bytes the host reads/);
  }
  assert.deepEqual(connected, []);
  // The click was not used up: a text that can pass goes on, with it.
  const { port, heard } = pageRequest(win, 'sign', limit);
  await until(() => heard.length === 2);
  port.close();
  assert.equal(connected.length, 1);
  assert.equal(connected[0].posted[0].activated, true);
});
