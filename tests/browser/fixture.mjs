// What every browser suite stands on: a temporary HOME, a test signer whose
// key container lies on the simulated key drive, the demo page and the
// suite's own pages served on 127.0.0.1 (and the same as another site on
// localhost, and over https as the sites of SITE_HOSTS, which the browsers
// resolve to 127.0.0.1), the host registered with drivesign install, and
// openssl to check signatures.

import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';

export const SOURCE_ROOT = resolve(new URL('../..', import.meta.url).pathname);
export const BUILD = resolve(process.env.DRIVESIGN_BUILD ?? join(SOURCE_ROOT, 'build'));
export const EXTENSION_FOLDER = resolve(process.env.DRIVESIGN_EXTENSION ?? join(SOURCE_ROOT, 'extension/webextension'));
export const PASSWORD = 'Correct horse 7';
export const SYSTEM_REGISTRATION = process.env.DRIVESIGN_BROWSER_REGISTRATION === 'system';

const TOOL = join(BUILD, 'drivesign');

// The folders that hold the browsers' system-wide native messaging folders
// (Chromium's /etc/chromium/native-messaging-hosts, Firefox's
// /usr/lib/mozilla/native-messaging-hosts).
const SYSTEM_REGISTRATION_FOLDERS = ['/etc/chromium', '/usr/lib/mozilla', '/usr/lib64/mozilla'];

// Lays an empty read-only folder over every system-wide registration, in the
// suite's own mount namespace only, so that only the suite's registration
// counts even where drivesign is installed system-wide (or is being
// installed while the suite runs).
function hideSystemRegistrations() {
  for (const folder of SYSTEM_REGISTRATION_FOLDERS.filter((path) => existsSync(path))) {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'ro,size=4k', 'no-system-registration', folder]);
  }
}
/**
 * Sites of other people's names, served over https with a certificate of the
 * suite's own that the browsers are told to accept: a customer of a hosting
 * company, and an origin longer than the window is wide.
 */
export const SITE_HOSTS = {
  bucket: 'mybucket.s3.amazonaws.com',
  longOrigin: `www.bank.example.${'a'.repeat(60)}.${'b'.repeat(60)}.attacker.co.at`,
};

const SERVED_FOLDERS = ['/examples/', '/extension/page/', '/tests/browser/pages/'];

/**
 * The strict Content-Security-Policy that docs/web-developers.md shows: scripts
 * from the page's own origin only (no inline script, no eval) and Trusted
 * Types for every place that would take a string as script or markup.
 */
export const STRICT_CSP = "default-src 'self'; script-src 'self'; require-trusted-types-for 'script'; trusted-types 'none'";
const CONTENT_TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };

/**
 * The Chromium extension ID that the manifest's "key" gives: the first 32 hex
 * digits of SHA-256 over the key's DER, each written as a letter from a to p.
 */
export function chromiumExtensionId() {
  const { key } = JSON.parse(readFileSync(join(EXTENSION_FOLDER, 'manifest.json'), 'utf8'));
  const digest = createHash('sha256').update(Buffer.from(key, 'base64')).digest('hex').slice(0, 32);
  return Array.from(digest, (digit) => String.fromCharCode(97 + parseInt(digit, 16))).join('');
}

/** Runs the drivesign tool with the suite's HOME; returns its standard output. */
export function tool(fixture, args, input = '') {
  return execFileSync(TOOL, args, {
    input,
    env: { ...process.env, HOME: fixture.home, XDG_CONFIG_HOME: join(fixture.home, '.config') },
    encoding: 'utf8',
  });
}

// The repository's demo page, page library and the suite's pages, and
// nothing else. "?sandbox" serves a page as a sandboxed document (an opaque
// origin), which loads its modules from the server as another origin would;
// "?strict-csp" serves it under STRICT_CSP.
function serveDemo(tls) {
  const handle = (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const path = normalize(decodeURIComponent(url.pathname));
    response.setHeader('access-control-allow-origin', '*');
    if (url.searchParams.has('sandbox')) response.setHeader('content-security-policy', 'sandbox allow-scripts');
    if (url.searchParams.has('strict-csp')) response.setHeader('content-security-policy', STRICT_CSP);
    if (!SERVED_FOLDERS.some((folder) => path.startsWith(folder))) {
      response.writeHead(404).end();
      return;
    }
    const file = join(SOURCE_ROOT, path.endsWith('/') ? `${path}index.html` : path);
    try {
      const body = readFileSync(file);
      response.writeHead(200, { 'content-type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  };
  const server = tls ? createHttpsServer(tls, handle) : createServer(handle);
  return new Promise((resolveServer) => {
    server.listen(0, '127.0.0.1', () => resolveServer(server));
  });
}

/** Sets up the suite's world; `close()` takes it down again. */
export async function setUp() {
  const drive = process.env.DRIVESIGN_TEST_DRIVE;
  if (!drive) throw new Error('DRIVESIGN_TEST_DRIVE is not set: run the suite through tests/browser/run.sh');
  if (!SYSTEM_REGISTRATION) hideSystemRegistrations();
  const work = mkdtempSync(join(tmpdir(), 'drivesign-browser-'));
  const fixture = { work, drive, home: join(work, 'home') };
  execFileSync('mkdir', ['-p', fixture.home]);

  // A signer with a non-ASCII name, its container bound to the drive's serial.
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-days', '30', '-utf8', '-subj', '/CN=Zoë Tester/O=drivesign browser tests',
    '-keyout', join(work, 'key.pem'), '-out', join(work, 'cert.pem')], { stdio: 'ignore' });
  fixture.certificate = join(work, 'cert.pem');
  tool(fixture, ['create', '--drive', drive, '--cert', fixture.certificate, '--key', join(work, 'key.pem'),
    '--password-stdin', '--bind', '--weak-password'], `${PASSWORD}\n`);

  const server = await serveDemo();
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-days', '2', '-subj', '/CN=drivesign browser test sites', '-keyout', join(work, 'sites-key.pem'),
    '-out', join(work, 'sites-cert.pem')], { stdio: 'ignore' });
  const sites = await serveDemo({ key: readFileSync(join(work, 'sites-key.pem')), cert: readFileSync(join(work, 'sites-cert.pem')) });
  fixture.siteOrigin = (host) => `https://${host}:${sites.address().port}`;
  fixture.origin = `http://127.0.0.1:${server.address().port}`;
  fixture.otherOrigin = `http://localhost:${server.address().port}`;
  fixture.demoUrl = `${fixture.origin}/examples/demo/`;
  fixture.close = () => {
    server.close();
    sites.close();
    rmSync(work, { recursive: true, force: true });
  };
  return fixture;
}

/** Takes the key container away from the drive (the drive stays plugged in), or puts it back. */
export function setKeyFolderPresent(fixture, present) {
  const [from, to] = [join(fixture.drive, '...'), join(fixture.drive, 'key-folder-away')];
  if (present) renameSync(to, from);
  else renameSync(from, to);
}

/** Throws unless p7sHex is a detached signature over exactly the bytes, by the suite's signer. */
export function verifySignature(fixture, p7sHex, bytes) {
  const signature = join(fixture.work, 'signature.p7s');
  const content = join(fixture.work, 'signed.bin');
  writeFileSync(signature, Buffer.from(p7sHex, 'hex'));
  writeFileSync(content, bytes);
  execFileSync('openssl', ['cms', '-verify', '-binary', '-inform', 'DER', '-in', signature, '-content', content,
    '-CAfile', fixture.certificate, '-out', '/dev/null'], { stdio: ['ignore', 'ignore', 'pipe'] });
}
