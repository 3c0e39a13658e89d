// drivesign.js: the host's one-line names read as plain text, and the plain
// certificate fields made from them.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { certificateFromInfo, nameEntries } from '../../extension/page/drivesign.js';

// [what, the host's one-line text, the entries as [type, value]]
const NAMES = [
  ['plain ASCII entries in order', '/C=DE/O=ACME GmbH/CN=Signer',
    [['C', 'DE'], ['O', 'ACME GmbH'], ['CN', 'Signer']]],
  ['two-byte UTF-8', '/CN=Zo\\xC3\\xAB Tester', [['CN', 'Zoë Tester']]],
  ['three- and four-byte UTF-8, lower-case digits too', '/CN=\\xE2\\x82\\xAC \\xf0\\x9f\\x99\\x82',
    [['CN', '€ 🙂']]],
  ['escaped separators inside a value', '/O=A\\/B \\+ C/CN=x', [['O', 'A/B + C'], ['CN', 'x']]],
  ['a backslash of the value itself, and one before an escaped separator', '/CN=C:\\dir\\\\/OU=\\',
    [['CN', 'C:\\dir\\/OU=\\']]],
  ['"=" inside a value, a dotted type', '/1.2.3.4=a=b', [['1.2.3.4', 'a=b']]],
  ['a byte of no character stays visible', '/CN=a\\xFFb\\xC3', [['CN', 'a\\xFFb\\xC3']]],
  ['a lead byte without its continuation', '/CN=\\xC3A\\xE2\\x82', [['CN', '\\xC3A\\xE2\\x82']]],
  ['overlong forms and surrogates stay visible', '/CN=\\xC0\\xAF\\xED\\xA0\\x80',
    [['CN', '\\xC0\\xAF\\xED\\xA0\\x80']]],
  ['a valid character beside an invalid byte', '/CN=\\x80\\xC3\\xA9\\xBF', [['CN', '\\x80é\\xBF']]],
  ['control characters stay escaped', '/CN=a\\x01\\x0Ab\\x7F', [['CN', 'a\\x01\\x0Ab\\x7F']]],
  ['no name', '', []],
];

test('one-line names decode to plain text; what is not text stays as the host wrote it', () => {
  for (const [what, oneLine, entries] of NAMES) {
    assert.deepEqual(nameEntries(oneLine).map(({ type, value }) => [type, value]), entries, what);
  }
});

test('the plain fields take the last common name and organisation, and name the key type', () => {
  const info = (subj, issuer, algoritm) => ({
    subj, issuer, algoritm, serial: '01', notbefore: '01.01.2025 00:00', notafter: '01.01.2030 00:00',
  });
  const plain = ({ name, organization, issuerName, keyType }) => ({ name, organization, issuerName, keyType });
  assert.deepEqual(plain(certificateFromInfo(info('/CN=Zo\\xC3\\xAB Tester/O=Tests', '/O=Root/CN=CA 1/CN=CA 2',
    'rsaEncryption'))), { name: 'Zoë Tester', organization: 'Tests', issuerName: 'CA 2', keyType: 'RSA' });
  for (const algoritm of ['ED25519', 'constructor']) {
    assert.deepEqual(plain(certificateFromInfo(info('/O=Only', '', algoritm))),
      { name: null, organization: 'Only', issuerName: null, keyType: null });
  }
  const raw = certificateFromInfo(info('/CN=Zo\\xC3\\xAB', '/CN=CA\\/1', 'id-ecPublicKey'));
  assert.deepEqual([raw.subject, raw.issuer, raw.keyType], ['/CN=Zo\\xC3\\xAB', '/CN=CA\\/1', 'EC']);
});
