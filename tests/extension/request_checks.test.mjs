// What the background checks in a page's request before anything else: the
// size the host request takes on the wire, and which pages are served and by
// what name the window shows them.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { registrableDomain, servedOrigin } from '../../extension/webextension/page_origins.js';
import {
  HOST_REQUEST_LIMIT, PASSWORD_ROOM, REQ_ID_LIMIT, fitsHost, oversize, requestBytes,
} from '../../extension/webextension/request_size.js';

const signRequest = (data) => ({ command: 'sign', req_id: '', password: '', data });

test('requestBytes counts each character as the browsers write it in the host request', () => {
  const empty = requestBytes(signRequest(''));
  assert.equal(empty, '{"command":"sign","req_id":"","password":"","data":""}'.length);
  const cases = [['a', 1], ['é', 2], ['€', 3], ['🙂', 4], ['\r\n', 4], ['"', 2], ['\\', 2], ['<', 6],
    ['\u0001', 6], ['\u2028', 6], ['\ud800', 6]];
  for (const [text, bytes] of cases) assert.equal(requestBytes(signRequest(text)) - empty, bytes, JSON.stringify(text));
});

test('a request fits with the largest req_id and room for the password, and not one byte more', () => {
  const room = HOST_REQUEST_LIMIT - PASSWORD_ROOM - requestBytes({ ...signRequest(''), req_id: String(REQ_ID_LIMIT - 1) });
  assert.equal(oversize(signRequest('a'.repeat(room))), null);
  assert.equal(oversize(signRequest('a'.repeat(room + 1))),
    `${HOST_REQUEST_LIMIT + 1} bytes on the wire with ${PASSWORD_ROOM} kept for the password, at most ${HOST_REQUEST_LIMIT}`);
  assert.notEqual(oversize(signRequest('<'.repeat(Math.ceil(room / 6) + 1))), null);
});

test('the longest text that fits takes a password of the room\'s UTF-8 bytes, and not one byte more', () => {
  const room = HOST_REQUEST_LIMIT - PASSWORD_ROOM - requestBytes({ ...signRequest(''), req_id: String(REQ_ID_LIMIT - 1) });
  const withPassword = (password) => ({ ...signRequest('a'.repeat(room)), password });
  const cases = [
    ['é'.repeat(PASSWORD_ROOM / 2), true],
    [`${'é'.repeat(PASSWORD_ROOM / 2)}a`, false],
    ['"'.repeat(PASSWORD_ROOM / 2), true], // written \" on the wire
    [`${'"'.repeat(PASSWORD_ROOM / 2)}a`, false],
  ];
  for (const [password, fits] of cases) assert.equal(fitsHost(withPassword(password)), fits, password);
  assert.equal(fitsHost({ command: 'info', req_id: '', password: 'é'.repeat(400), data: '' }), true);
});

test('only https: pages and http: pages of this computer are served, each by its own origin', () => {
  const cases = [
    // [sender, origin the document reports, served origin]
    [{ url: 'https://shop.example/pay', origin: 'https://shop.example' }, 'https://shop.example', 'https://shop.example'],
    [{ url: 'https://shop.example:8443/' }, 'https://shop.example:8443', 'https://shop.example:8443'],
    [{ url: 'http://localhost:8080/demo/' }, 'http://localhost:8080', 'http://localhost:8080'],
    [{ url: 'http://127.0.0.1:5000/' }, 'http://127.0.0.1:5000', 'http://127.0.0.1:5000'],
    [{ url: 'http://[::1]:3000/' }, 'http://[::1]:3000', 'http://[::1]:3000'],
    [{ url: 'http://shop.example/' }, 'http://shop.example', null],
    [{ url: 'http://localhost.evil.test/' }, 'http://localhost.evil.test', null],
    [{ url: 'https://shop.example/', origin: 'null' }, 'null', null],
    [{ url: 'https://shop.example/' }, 'null', null],
    [{ url: 'https://shop.example/' }, undefined, null],
    [{ url: 'https://shop.example/', origin: 'https://other.example' }, 'https://other.example', null],
    [{ url: 'file:///home/user/page.html' }, 'null', null],
    [{ url: 'data:text/html,<script>0</script>' }, 'null', null],
    [{ url: 'blob:https://shop.example/0b4c6d1e' }, 'https://shop.example', null],
    [{ url: 'about:blank', origin: 'https://shop.example' }, 'https://shop.example', null],
    [{}, 'https://shop.example', null],
  ];
  for (const [sender, documentOrigin, served] of cases) {
    assert.equal(servedOrigin(sender, documentOrigin), served, `${sender.url} (${documentOrigin})`);
  }
});

test('the window names a site by the domain its owner registered', () => {
  const cases = [
    ['https://bank.example', 'bank.example'],
    ['https://www.bank.example', 'bank.example'],
    ['https://bank.example.evil.test', 'evil.test'],
    ['https://online.bank.co.uk:8443', 'bank.co.uk'],
    ['https://bank.co.uk', 'bank.co.uk'],
    ['https://someone.github.io', 'someone.github.io'],
    ['https://bank.example.', 'bank.example'],
    // Every rule of the public suffix list, its private domains among them:
    // each customer of a hosting company is named as itself, never as the company.
    ['https://mybucket.s3.amazonaws.com', 'mybucket.s3.amazonaws.com'],
    ['https://s3.amazonaws.com', 's3.amazonaws.com'],
    ['https://bucket.s3.eu-west-1.amazonaws.com', 'bucket.s3.eu-west-1.amazonaws.com'],
    ['https://storage.googleapis.com', 'storage.googleapis.com'],
    ['https://quiet-river-1234.trycloudflare.com', 'quiet-river-1234.trycloudflare.com'],
    ['https://shop.myshopify.com', 'shop.myshopify.com'],
    ['https://red-sea-0a1b2c.azurestaticapps.net', 'red-sea-0a1b2c.azurestaticapps.net'],
    ['https://red-sea-0a1b2c.westeurope.azurestaticapps.net', 'red-sea-0a1b2c.westeurope.azurestaticapps.net'],
    ['https://www.shop.co.at', 'shop.co.at'],
    ['https://shop.kawasaki.jp', 'shop.kawasaki.jp'], // *.kawasaki.jp
    ['https://www.ck', 'www.ck'], // !www.ck: an exception to *.ck
    ['https://xn--bcher-kva.xn--p1ai', 'xn--bcher-kva.xn--p1ai'], // bücher.рф
    // The list no longer holds Blogger's country domains: Blogger serves its
    // blogs on blogspot.com alone, and blogspot.co.uk is one owner's.
    ['https://someone.blogspot.co.uk', 'blogspot.co.uk'],
    ['https://someone.blogspot.com', 'someone.blogspot.com'],
    [`https://www.bank.example.${'a'.repeat(60)}.${'b'.repeat(60)}.attacker.co.at`, 'attacker.co.at'],
    ['http://localhost:8080', 'localhost'],
    ['http://127.0.0.1:5000', '127.0.0.1'],
    ['http://[::1]:3000', '[::1]'],
  ];
  for (const [origin, site] of cases) assert.equal(registrableDomain(origin), site, origin);
});

test('the public suffix list is the pinned tldts package\'s', () => {
  const read = (path) => readFileSync(new URL(`../../${path}`, import.meta.url), 'utf8');
  const pinned = JSON.parse(read('package.json')).devDependencies.tldts;
  assert.equal(JSON.parse(read('node_modules/tldts/package.json')).version, pinned, 'npm ci installs the pinned version');
  assert.equal(read('extension/webextension/tldts.min.js'),
    read('node_modules/tldts/dist/index.esm.min.js').replace(/^\/\/# sourceMappingURL=.*\n?/m, ''),
    `extension/webextension/tldts.min.js is not tldts ${pinned}'s dist/index.esm.min.js`);
});
