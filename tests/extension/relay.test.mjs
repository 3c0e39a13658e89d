// The content script's relay between the page and the background.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

import { REPLY_TYPE, REQUEST_TYPE } from '../../extension/page/drivesign.js';
import { FakeWindow, tick } from './fake_window.mjs';

const RELAY_SOURCE = readFileSync(new URL('../../extension/webextension/relay.js', import.meta.url), 'utf8');

// The relay started on a fake window with a runtime whose sendMessage answers with answer(message).
function startRelay(answer) {
  const context = vm.createContext({});
  vm.runInContext(RELAY_SOURCE, context);
  const win = new FakeWindow();
  const sent = [];
  context.startRelay(win, {
    sendMessage(message) {
      sent.push(JSON.parse(JSON.stringify(message))); // out of the script's realm
      return answer(message);
    },
  });
  return { win, sent };
}

const replies = (win) => JSON.parse(JSON.stringify(win.posted.filter((message) => message.type === REPLY_TYPE)));

test('only well-formed requests posted by the page\'s own window are relayed', async () => {
  const { win, sent } = startRelay(async () => ({ ok: true, result: 'fine' }));
  const request = { type: REQUEST_TYPE, id: 'r1', command: 'sign', data: 'text' };
  win.deliver(request, new FakeWindow());
  win.deliver({ ...request, type: 'other' }, win);
  win.deliver({ ...request, id: 7 }, win);
  win.deliver({ ...request, command: 'format_drive' }, win);
  win.deliver({ ...request, data: { text: 'x' } }, win);
  win.deliver('drivesign:request', win);
  win.deliver(null, win);
  await tick();
  assert.deepEqual(sent, []);
  assert.deepEqual(win.posted, []);

  win.deliver(request, win);
  await tick();
  assert.deepEqual(sent, [{ kind: 'page-request', command: 'sign', data: 'text' }]);
  assert.deepEqual(replies(win), [
    { type: REPLY_TYPE, id: 'r1', accepted: true },
    { type: REPLY_TYPE, id: 'r1', ok: true, result: 'fine' },
  ]);
});

test('each answer goes back under its own request id, in whatever order they come', async () => {
  const { win } = startRelay((message) => new Promise((resolve) => {
    setTimeout(() => resolve({ ok: true, result: message.data }), message.data === 'slow' ? 30 : 0);
  }));
  win.deliver({ type: REQUEST_TYPE, id: 'a', command: 'sign', data: 'slow' }, win);
  win.deliver({ type: REQUEST_TYPE, id: 'b', command: 'sign', data: 'fast' }, win);
  await tick(60);
  const answers = replies(win).filter((reply) => !reply.accepted);
  assert.deepEqual(answers.map((reply) => [reply.id, reply.result]), [['b', 'fast'], ['a', 'slow']]);
});

test('a background that cannot be reached is reported to the page', async () => {
  const { win } = startRelay(() => Promise.reject(new Error('Extension context invalidated.')));
  win.deliver({ type: REQUEST_TYPE, id: 'x', command: 'version', data: '' }, win);
  await tick();
  const [, answer] = replies(win);
  assert.equal(answer.ok, false);
  assert.equal(answer.error.code, 'timeout');
  assert.match(answer.error.detail, /Extension context invalidated/);
});
