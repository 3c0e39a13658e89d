#!/usr/bin/env node
// Packs the browser extension with web-ext: the Chromium .zip in the form the
// Chrome Web Store takes, and the Firefox .xpi, each with the manifest its
// browser reads.
//
//   node scripts/build-extension.mjs [--lint] [OUT]      (OUT: build/extension)
//
// extension/webextension serves both browsers at once, unpacked (developers
// and the Debian package load it); each package keeps only what its own
// browser reads:
// - Chromium: no "key" (the store refuses it and gives the ID itself), no
//   background "scripts" (Chromium runs the service worker) and no Firefox
//   settings;
// - Firefox: no "key" (it is Chromium's) and no background "service_worker"
//   (Firefox runs the scripts).
// OUT/chromium and OUT/firefox hold the unpacked packages, OUT the
// drivesign-<version>-chromium.zip and drivesign-<version>-firefox.xpi.
// --lint then runs web-ext lint over the Firefox package and fails on any
// warning.

import { execFileSync } from 'node:child_process';
import { cpSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

const SOURCE_ROOT = resolve(new URL('..', import.meta.url).pathname);
const EXTENSION = join(SOURCE_ROOT, 'extension/webextension');
const WEB_EXT = join(SOURCE_ROOT, 'node_modules/web-ext/bin/web-ext.js');

// What each package leaves out of the manifest, as member paths.
const PACKAGES = {
  chromium: { suffix: 'chromium.zip', leftOut: ['key', 'browser_specific_settings', 'background.scripts'] },
  firefox: { suffix: 'firefox.xpi', leftOut: ['key', 'background.service_worker'] },
};

function withoutMembers(manifest, paths) {
  const copy = structuredClone(manifest);
  for (const path of paths) {
    const names = path.split('.');
    const last = names.pop();
    delete names.reduce((object, name) => object[name], copy)[last];
  }
  return copy;
}

function webExt(...args) {
  execFileSync(process.execPath, [WEB_EXT, ...args, '--no-config-discovery'], {
    stdio: 'inherit',
    env: { ...process.env, NO_UPDATE_NOTIFIER: '1' },
  });
}

const args = process.argv.slice(2);
const lint = args.includes('--lint');
const out = resolve(args.find((arg) => arg !== '--lint') ?? join(SOURCE_ROOT, 'build/extension'));
const manifest = JSON.parse(readFileSync(join(EXTENSION, 'manifest.json'), 'utf8'));

for (const [browser, { suffix, leftOut }] of Object.entries(PACKAGES)) {
  const folder = join(out, browser);
  rmSync(folder, { recursive: true, force: true });
  cpSync(EXTENSION, folder, { recursive: true });
  writeFileSync(join(folder, 'manifest.json'), `${JSON.stringify(withoutMembers(manifest, leftOut), null, 2)}\n`);
  const file = `drivesign-${manifest.version}-${suffix}`;
  webExt('build', '--source-dir', folder, '--artifacts-dir', out, '--filename', file, '--overwrite-dest');
}
if (lint) webExt('lint', '--source-dir', join(out, 'firefox'), '--warnings-as-errors', '--boring');
