// The extension window's texts: every message key that the window's page
// and script name is in the language table of every language.

import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { test } from 'node:test';

const FOLDER = new URL('../../extension/webextension/', import.meta.url);
const read = (path) => readFileSync(new URL(path, FOLDER), 'utf8');

test('every key the window names is in each language\'s messages.json', () => {
  const named = new Set([
    ...read('confirm.html').matchAll(/data-message="([^"]+)"/g),
    // Message keys are the scripts' only quoted texts in snake case.
    ...['confirm.js', 'character_names.js'].flatMap((script) => [...read(script).matchAll(/'([a-z]+(?:_[a-z]+)+)'/g)]),
    // counted('size', ...) names size_one and size_other.
    ...[...read('confirm.js').matchAll(/counted\('([a-z]+)'/g)].flatMap(([, key]) => [[undefined, `${key}_one`], [undefined, `${key}_other`]]),
    ...read('manifest.json').matchAll(/__MSG_(\w+)__/g),
  ].map((match) => match[1]));
  assert.ok(named.size > 20, [...named].join(' '));
  for (const language of readdirSync(new URL('_locales/', FOLDER))) {
    const table = JSON.parse(read(`_locales/${language}/messages.json`));
    for (const key of named) assert.ok(table[key]?.message, `${language}: ${key}`);
  }
});

test('each hidden character\'s marker is named by the character or its kind, in every language', async () => {
  const { characterNameKey } = await import('../../extension/webextension/character_names.js');
  const rows = [
    [0x202E, 'right-to-left override'], [0x200B, 'zero-width space'], [0x2066, 'left-to-right isolate'],
    [0xFEFF, 'zero-width no-break space (byte order mark)'], [0x000D, 'carriage return'], [0x001B, 'control character'],
    [0x0085, 'control character'], [0xE0041, 'tag character'], [0xFE0F, 'variation selector'],
    [0xE01EF, 'variation selector'], [0xE000, 'private-use character'], [0x0378, 'unassigned code point'],
    [0x110BD, 'format character'], [0x3164, 'invisible character'], [0x2800, 'braille pattern blank'],
    [0xFFFC, 'object replacement character'],
  ];
  const tables = readdirSync(new URL('_locales/', FOLDER))
    .map((language) => [language, JSON.parse(read(`_locales/${language}/messages.json`))]);
  const english = Object.fromEntries(tables).en;
  for (const [codePoint, name] of rows) {
    const key = characterNameKey(codePoint);
    assert.equal(english[key]?.message, name, codePoint.toString(16));
    for (const [language, table] of tables) assert.ok(table[key]?.message, `${language}: ${key}`);
  }
});
