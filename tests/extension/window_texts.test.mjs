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
    // Message keys are the script's only quoted texts in snake case.
    ...read('confirm.js').matchAll(/'([a-z]+(?:_[a-z]+)+)'/g),
    ...read('manifest.json').matchAll(/__MSG_(\w+)__/g),
  ].map((match) => match[1]));
  assert.ok(named.size > 20, [...named].join(' '));
  for (const language of readdirSync(new URL('_locales/', FOLDER))) {
    const table = JSON.parse(read(`_locales/${language}/messages.json`));
    for (const key of named) assert.ok(table[key]?.message, `${language}: ${key}`);
  }
});
