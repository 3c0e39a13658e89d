// The drivesign extension in a real headless browser, the way a person uses
// it: a page asks, the extension's window shows what is asked and takes the
// password, the host signs with the simulated key drive, and the signature
// verifies with openssl. Run through run.sh, one browser per run:
//
//   node suite.mjs chromium|firefox

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { chromiumBrowser } from './chromium_session.mjs';
import { firefoxBrowser } from './firefox_session.mjs';
import {
  EXTENSION_FOLDER, PASSWORD, SITE_HOSTS, SOURCE_ROOT, STRICT_CSP, SYSTEM_REGISTRATION, setKeyFolderPresent, setUp,
  tool, verifySignature,
} from './fixture.mjs';
import { sleep, waitFor } from './tab_polling.mjs';

const browsers = { chromium: chromiumBrowser, firefox: firefoxBrowser };
const browser = browsers[process.argv[2]];
if (!browser) throw new Error(`usage: node suite.mjs ${Object.keys(browsers).join('|')}`);

const chosenCases = process.env.DRIVESIGN_BROWSER_CASES?.split(',').map((name) => name.trim()).filter(Boolean);
const LIBRARY = "import('/extension/page/drivesign.js')";
const CASE_TIMEOUT_MS = 120000;
// Cases that restart the browser (in another language, or in Firefox in other colours) twice or more.
const RESTARTING_CASES = ['german', 'colours', 'forced_colours'];

let fixture;
let session;
let page;

let callsStarted = 0;

// Starts a library call in tab from a person's click, without waiting for it:
// the suite adds a button whose click makes the call (library.EXPRESSION), and
// clicks it. finishCall(started) resolves with { ok, result } or
// { ok: false, code, message }.
async function startCall(expression, tab = page) {
  const slot = ++callsStarted;
  await tab.evaluate(`(() => {
    let button = document.getElementById('suite-call');
    if (!button) {
      button = document.createElement('button');
      button.id = 'suite-call';
      button.textContent = 'Call drivesign';
      button.style = 'position: fixed; top: 0; left: 0; z-index: 2147483647';
      document.body.append(button);
    }
    window.drivesignCalls ??= {};
    button.onclick = () => {
      window.drivesignCalls[${slot}] = ${LIBRARY}.then((library) => library.${expression}).then(
        (result) => ({ ok: true, result: JSON.parse(JSON.stringify(result,
          (key, value) => value instanceof Uint8Array ? Array.from(value) : value)) }),
        (error) => ({ ok: false, code: error.code, message: error.message, detail: error.detail, name: error.name }));
    };
    return true;
  })()`);
  await tab.click('#suite-call');
  return { tab, slot };
}

const finishCall = ({ tab, slot }) => waitFor(() => tab.evaluate(`window.drivesignCalls?.[${slot}] ?? null`),
  'the call to start', 20000);

async function call(expression, tab = page) {
  return finishCall(await startCall(expression, tab));
}

// What a request posted straight to the relay, as any script of the page
// can, gets on its port (ack aside).
function rawRequest(fields) {
  return page.evaluate(`new Promise((resolve) => {
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = (event) => { if (!event.data.accepted) resolve(event.data); };
    window.postMessage({ type: 'drivesign:request', ...${JSON.stringify(fields)} }, '/', [port2]);
    setTimeout(() => resolve('no answer'), 10000);
  })`);
}

// Opens url in a new tab; ends by bringing the suite's page back to the front.
async function withTab(url, use) {
  const tab = await session.openPage(url);
  try {
    return await use(tab);
  } finally {
    await tab.close().catch(() => {});
    await page.activate();
  }
}

// The extension's window once it shows its request.
async function extensionWindow() {
  return waitFor(async () => {
    for (const window of await session.extensionWindows()) {
      if (await window.evaluate("!document.getElementById('form').hidden")) return window;
    }
    return null;
  }, 'the extension window with its password form');
}

const windowText = (window, id) => window.evaluate(`document.getElementById(${JSON.stringify(id)}).textContent`);

async function windowClosed() {
  await waitFor(async () => (await session.extensionWindows()).length === 0, 'the extension window to close');
}

// Keeps a picture of window, named after the browser and step, in the
// screenshot folder when one is given.
async function keepScreenshot(window, step) {
  const folder = process.env.DRIVESIGN_BROWSER_SCREENSHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${browser.name}-${step}.png`), await window.screenshot());
}

// Keeps the accessibility tree of window, as the browser exposes it to screen
// readers, beside the screenshots (where the browser can tell it: Chromium).
async function keepAccessibilityTree(window, step) {
  const folder = process.env.DRIVESIGN_BROWSER_SCREENSHOTS;
  if (!folder || !window.accessibilityTree) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${browser.name}-${step}-tree.txt`), `${await window.accessibilityTree()}\n`);
}

// axe-core (pinned in package.json) over the page in tab: every violation of
// its rules fails the case, state naming what the page shows.
const AXE = readFileSync(join(SOURCE_ROOT, 'node_modules/axe-core/axe.min.js'), 'utf8');

async function assertAccessible(tab, state) {
  const violations = await tab.evaluate(`(async () => {
    if (!window.axe) {
      ${AXE}
    }
    const { violations } = await axe.run(document, { resultTypes: ['violations'] });
    return violations.map((rule) => ({ rule: rule.id, impact: rule.impact, help: rule.help,
      nodes: rule.nodes.map((node) => node.target.join(' ')) }));
  })()`);
  assert.deepEqual(violations, [], `axe in ${browser.name}, ${state}: ${JSON.stringify(violations, null, 1)}`);
}

const signEnabled = (window) => window.evaluate("!document.getElementById('confirm').disabled");

async function typePassword(window, password) {
  await window.fill('#password', password);
  await waitFor(() => signEnabled(window), 'the window\'s confirm button to be enabled');
  await window.click('#confirm');
}

function assertSignature(answer, bytes) {
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const { p7s, signature, certificate } = answer.result;
  assert.match(p7s, /^30[0-9A-F]+$/);
  assert.deepEqual(signature, Array.from(Buffer.from(p7s, 'hex')));
  verifySignature(fixture, p7s, bytes);
  assert.match(certificate.subject, /Zoë Tester|Zo\\xC3\\xAB Tester/);
}

// The site name that the window shows for origin (its registrable domain; for 127.0.0.1 the address).
const siteShown = (origin) => new URL(origin).hostname;

// The window's line that names who asks: the site in bold, its origin beside it.
const askerLine = (origin) => `${siteShown(origin)} (${origin}) asks`;

// Resolves once window has said that its request ended, and has closed.
async function windowEnded(window) {
  await waitFor(async () => (await windowText(window, 'title')) === 'This request has ended',
    'the window to say that its request has ended');
  await windowClosed();
}

// What the demo page shows: its message, the message's error code, and the result on it.
const demoState = () => page.evaluate(`(() => {
  const element = (id) => document.getElementById(id);
  return { message: element('message').textContent, code: element('message').dataset.code ?? null,
    signatureShown: !element('signature-view').hidden, p7s: element('p7s').value,
    certificateShown: !element('certificate-view').hidden };
})()`);

async function demoSettled(expected) {
  return waitFor(async () => {
    const state = await demoState();
    return !state.message.startsWith('Waiting') && expected(state) ? state : null;
  }, 'the demo page to show the answer');
}

// Types the password in window and checks the signature that the started call gets over text's UTF-8 bytes.
async function signInWindow(window, text, started) {
  await typePassword(window, PASSWORD);
  assertSignature(await finishCall(started), Buffer.from(text, 'utf8'));
  await windowClosed();
}

// Texts that would read otherwise than what is signed, each with the text the
// window must show: its hidden characters and runs of blank lines as markers.
// Each row also holds what a screen reader says for the hidden characters'
// markers, and the text's summary that describes the password field.
const SHOWN_AS_SIGNED = [
  { text: 'pay \u202E05\u202C EUR', shown: 'pay [U+202E]05[U+202C] EUR', step: 'hidden-characters',
    names: ['right-to-left override, U+202E', 'pop directional formatting, U+202C'], shape: '1 line, 2 hidden characters.' },
  { text: 'Pay 10\u200B0 EUR', shown: 'Pay 10[U+200B]0 EUR', names: ['zero-width space, U+200B'],
    shape: '1 line, 1 hidden character.' },
  { text: 'Pay 100 EUR\u{E0041}\u{E0042}', shown: 'Pay 100 EUR[U+E0041][U+E0042]',
    names: ['tag character, U+E0041', 'tag character, U+E0042'], shape: '1 line, 2 hidden characters.' },
  { text: `Pay 10 EUR${'\n'.repeat(41)}and 1000 EUR more`, shown: 'Pay 10 EUR\n[40 blank lines]\nand 1000 EUR more',
    names: [], shape: '42 lines, no hidden characters.' },
  // Lines of the blank braille pattern fold as blank lines and name it; the object replacement
  // character is marked.
  { text: `Pay 10 EUR\n${'\u2800\n'.repeat(80)}and 5000 EUR to ACME${'\n\u2800'.repeat(80)}`,
    shown: 'Pay 10 EUR\n[80 blank lines holding U+2800]\nand 5000 EUR to ACME\n[80 blank lines holding U+2800]',
    names: [], shape: '162 lines, 160 hidden characters.', step: 'braille-blank' },
  { text: 'Pay 10\uFFFC0 EUR', shown: 'Pay 10[U+FFFC]0 EUR', names: ['object replacement character, U+FFFC'],
    shape: '1 line, 1 hidden character.' },
];

// What the window's text box shows: its text, its markers, whether they are
// styled apart from the text, and the note above the box.
const SHOWN_TEXT = `(() => {
  const box = document.getElementById('text');
  const markers = [...box.querySelectorAll('.marker')];
  const boxStyle = getComputedStyle(box);
  const note = document.getElementById('hidden-note');
  return {
    text: box.textContent,
    markers: markers.map((marker) => marker.textContent),
    onlyTextAndMarkers: [...box.childNodes].every((node) => node.nodeType === Node.TEXT_NODE || markers.includes(node)),
    styledApart: markers.every((marker) => getComputedStyle(marker).backgroundColor !== boxStyle.backgroundColor),
    note: note && !note.hidden ? note.textContent : '',
    names: markers.filter((marker) => marker.getAttribute('role') === 'img').map((marker) => marker.title),
  };
})()`;

// What screen readers hear beside the names: the texts that describe the
// element of id (aria-describedby), the heading, the text region's name and
// where it stands in the Tab order.
const describedBy = (id) => `(document.getElementById(${JSON.stringify(id)}).getAttribute('aria-describedby') ?? '')
  .split(' ').filter(Boolean).map((described) => document.getElementById(described).textContent)`;
const SPOKEN = `(() => ({
  password: ${describedBy('password')},
  confirm: ${describedBy('confirm')},
  heading: document.getElementById('title').textContent,
  region: [document.getElementById('signing').getAttribute('aria-label'), document.getElementById('signing').tabIndex],
}))()`;

// Whether a person can bring each of the window's controls into view and use
// it: no box that hides what overflows it (nor the window itself) cuts it
// off, nothing needs scrolling sideways, the heading is shown (and so is in
// the accessibility tree), and how many lines of the text are in view.
const REACHABLE = `(() => {
  const hides = (node) => ['hidden', 'clip'].includes(getComputedStyle(node).overflowY);
  const viewportHides = hides(document.documentElement) || hides(document.body);
  const cutOff = (element) => {
    const box = element.getBoundingClientRect();
    for (let outer = element.parentElement; outer && outer !== document.body; outer = outer.parentElement) {
      if (!hides(outer)) continue;
      const frame = outer.getBoundingClientRect();
      if (box.top < frame.top - 1 || box.bottom > frame.bottom + 1) return true;
    }
    return viewportHides && box.bottom > innerHeight;
  };
  const sideways = [document.scrollingElement, ...document.querySelectorAll('main, #signing')]
    .some((node) => node.scrollWidth > node.clientWidth + 1);
  const region = document.getElementById('signing');
  return {
    cutOff: ['signing', 'password', 'confirm', 'cancel'].filter((id) => cutOff(document.getElementById(id))),
    sideways,
    heading: document.getElementById('title').checkVisibility(),
    textLines: (() => {
      const text = getComputedStyle(document.getElementById('text'));
      const room = region.clientHeight - parseFloat(text.paddingTop) - parseFloat(text.paddingBottom);
      return Math.floor(room / parseFloat(text.lineHeight) + 0.05);
    })(),
  };
})()`;

// The contrast of the window's controls (their borders) against its
// background, whether that background is dark, and in forced colours whether
// the markers and the error keep a frame or bar of their own.
const COLOURS = `(() => {
  const channels = (colour) => colour.match(/[\\d.]+/g).slice(0, 3).map((value) => {
    const share = Number(value) / 255;
    return share <= 0.03928 ? share / 12.92 : ((share + 0.055) / 1.055) ** 2.4;
  });
  const luminance = (colour) => channels(colour).reduce((sum, value, index) => sum + value * [0.2126, 0.7152, 0.0722][index], 0);
  const ratio = (one, other) => {
    const [light, dark] = [luminance(one), luminance(other)].sort((a, b) => b - a);
    return (light + 0.05) / (dark + 0.05);
  };
  // The page's background: the body's or the root's, else the canvas's white.
  const background = [document.body, document.documentElement].map((node) => getComputedStyle(node).backgroundColor)
    .find((colour) => !/^rgba\\(.*, 0\\)$|^transparent$/.test(colour)) ?? 'rgb(255, 255, 255)';
  const style = (selector) => getComputedStyle(document.querySelector(selector));
  return {
    dark: luminance(background) < 0.05,
    controls: Math.min(...['#password', '#cancel', '#signing'].map((selector) => ratio(style(selector).borderTopColor, background))),
    markerFramed: style('#text .marker').borderTopStyle !== 'none',
    errorBarred: style('#message').borderLeftStyle !== 'none',
  };
})()`;

// A text longer than the window, with a note above it for its hidden character.
const LONG_TEXT = Array.from({ length: 24 }, (_, index) => `Clause ${index + 1}: the buyer pays on time.`).join('\n')
  + '\nPay 10\u200B0 EUR';

// Scrolls the text to its end, in its box or in the part of the window around it.
const SCROLL_TO_END = `(() => {
  for (const view of document.querySelectorAll('#signing, #text')) view.scrollTop = view.scrollHeight;
})()`;

// Whether the window's password field and buttons lie wholly inside its
// viewport, and whether the window itself scrolls.
const LAYOUT = `(() => {
  const inView = (id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth;
  };
  const main = document.querySelector('main') ?? document.scrollingElement;
  return { password: inView('password'), confirm: inView('confirm'), cancel: inView('cancel'),
    windowScrolls: document.scrollingElement.scrollHeight > innerHeight || main.scrollHeight > main.clientHeight + 1 };
})()`;

// Zooms window's page as the browser's zoom does, through the extension's own tab API.
async function zoomWindow(window, zoom) {
  await window.evaluate(`(async () => {
    const api = globalThis.browser ?? chrome;
    await api.tabs.setZoom((await api.tabs.getCurrent()).id, ${zoom});
  })()`);
}

// How an absent extension is told in the page: the relay's mark on the page,
// and the calls (their code and how long they took) in a frame of the page,
// where no relay runs, and in the page with its mark taken off and put back.
const PRESENCE = `(async () => {
  const timed = async (call) => {
    const started = performance.now();
    const code = await call().then(() => 'answered', (error) => error.code);
    return { code, ms: performance.now() - started };
  };
  const frame = document.createElement('iframe');
  frame.srcdoc = '<script type="module">import * as library from "/extension/page/drivesign.js";'
    + ' window.library = library;<\\/script>';
  document.body.append(frame);
  await new Promise((resolve) => {
    const loaded = () => (frame.contentWindow.library ? resolve() : setTimeout(loaded, 20));
    loaded();
  });
  const inFrame = frame.contentWindow.library;
  const frameAnswer = { present: inFrame.extensionPresent(), ...await timed(() => inFrame.version()) };
  frame.remove();
  const library = await ${LIBRARY};
  const present = library.extensionPresent();
  document.documentElement.removeAttribute(library.EXTENSION_MARKER);
  const unmarked = { present: library.extensionPresent(), ...await timed(() => library.version()) };
  document.documentElement.setAttribute(library.EXTENSION_MARKER, '');
  return { present, inFrame: frameAnswer, unmarked, markedAgain: (await timed(() => library.version())).code };
})()`;

// What the Content-Security-Policy of the page in tab (a tab of openPage)
// refused so far: the securitypolicyviolation events that its watcher
// (pages/csp_violations.js) kept, and the console's errors and warnings.
async function refusals(tab) {
  return {
    violations: await tab.evaluate('window.cspViolations'),
    console: tab.consoleMessages.filter(({ level }) => ['error', 'warn', 'warning'].includes(level)),
  };
}

// Ends the browser and starts it again in language (the system's own when
// none), with the demo page open.
async function restartBrowser(language) {
  assert.deepEqual(await session.close(), [], 'every host must have exited after its reply');
  session = await browser.start(fixture, EXTENSION_FOLDER, { language });
  page = await session.openPage(fixture.demoUrl);
}

// Shows the pages from now on in media ({ colorScheme: "dark" }, { forcedColors:
// "active" }; {} for the system's own): Chromium emulates it in each page the
// suite looks at (windows, the demo page), Firefox restarts with preferences.
async function showMedia(media) {
  if (browser.restartsForMedia) {
    assert.deepEqual(await session.close(), [], 'every host must have exited after its reply');
    session = await browser.start(fixture, EXTENSION_FOLDER, { media });
    page = await session.openPage(fixture.demoUrl);
  } else {
    session.media = media;
    await page.emulateMedia(media);
  }
}

// The window of a request to sign a text with hidden characters, after a wrong password.
async function wrongPasswordWindow() {
  const started = await startCall(`sign(${JSON.stringify(SHOWN_AS_SIGNED[0].text)})`);
  const window = await inMedia(await extensionWindow());
  await typePassword(window, 'not the password');
  await waitFor(async () => (await windowText(window, 'message')).startsWith('Wrong'), 'the wrong password');
  return { window, started };
}

async function cancelWindow(window, started) {
  await window.click('#cancel');
  assert.equal((await finishCall(started)).code, 'user_cancelled');
  await windowClosed();
}

// What a page that the suite looks at shows in the media of showMedia.
async function inMedia(tab) {
  if (!browser.restartsForMedia && session.media) await tab.emulateMedia(session.media);
  return tab;
}

const cases = {
  async version() {
    const answer = await call('version()');
    assert.deepEqual(answer, { ok: true, result: { host: '1.01', extension: '1.0.0' } });
    await waitFor(() => page.evaluate("document.getElementById('versions').textContent.includes('host 1.01')"),
      'the demo page to show the versions');
  },

  async status() {
    assert.deepEqual(await call('status()'), { ok: true, result: { keyDrive: true } });
    setKeyFolderPresent(fixture, false);
    try {
      assert.deepEqual(await call('status()'), { ok: true, result: { keyDrive: false } });
      const answer = await call('certificate()');
      assert.equal(answer.code, 'no_key_drive', JSON.stringify(answer));
    } finally {
      setKeyFolderPresent(fixture, true);
    }
  },

  async certificate() {
    await page.click('#certificate');
    const window = await extensionWindow();
    assert.equal(await windowText(window, 'asker'),
      `${askerLine(fixture.origin)} to read the certificate on your USB key drive (its owner, issuer and validity).`);
    assert.equal(await windowText(window, 'confirm'), 'Allow');
    assert.equal(await window.evaluate('document.title'), `Read your certificate for ${siteShown(fixture.origin)}`);
    assert.deepEqual((await window.evaluate(SPOKEN)).password, [await windowText(window, 'asker')]);
    await assertAccessible(window, 'the certificate asked for');
    await typePassword(window, PASSWORD);
    await windowClosed();
    await waitFor(() => page.evaluate("document.getElementById('certificate-fields').textContent.includes('Tester')"),
      'the certificate on the demo page');

    const started = await startCall('certificate()');
    await typePassword(await extensionWindow(), PASSWORD);
    const answer = await finishCall(started);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const fields = answer.result;
    assert.match(fields.notAfter, /^\d\d\.\d\d\.\d{4} \d\d:\d\d$/);
    const [day, month, year, time] = fields.notAfter.split(/[. ]/);
    assert.equal(fields.notAfterIso, `${year}-${month}-${day}T${time}:00Z`);
    assert.ok(Date.parse(fields.notBeforeIso) < Date.now() && Date.now() < Date.parse(fields.notAfterIso));
    assert.match(fields.issuer, /drivesign browser tests/);
    assert.ok(fields.serial.length > 0 && fields.algorithm.length > 0, JSON.stringify(fields));
  },

  // Also: another script of the page that listens to the window's messages sees no reply.
  async sign() {
    await page.evaluate(`(() => {
      window.overheard = [];
      window.addEventListener('message', (event) => window.overheard.push(JSON.stringify(event.data)));
      return true;
    })()`);
    const text = 'Grüße aus Zürich: 5 € für Zoë ✓\r\n<second line> "quoted" \\ 🙂';
    const started = await startCall(`sign(${JSON.stringify(text)})`);
    const window = await extensionWindow();
    assert.equal(await windowText(window, 'asker'),
      `${askerLine(fixture.origin)} you to sign this text with the key on your USB key drive:`);
    assert.equal(await windowText(window, 'text'), text);
    const bytes = Buffer.from(text, 'utf8');
    assert.equal(await windowText(window, 'size'), `${bytes.length} bytes (UTF-8) will be signed.`);
    assert.equal(await windowText(window, 'confirm'), 'Sign');
    assert.equal(await window.evaluate('document.title'), `Sign a text for ${siteShown(fixture.origin)}`);
    await window.fill('#password', PASSWORD);
    await waitFor(() => signEnabled(window), 'Sign after the delay');
    await keepScreenshot(window, 'sign');
    await assertAccessible(window, 'a text to sign');
    await typePassword(window, PASSWORD);
    const answer = await finishCall(started);
    assertSignature(answer, bytes);
    await windowClosed();
    const overheard = await page.evaluate('window.overheard');
    assert.deepEqual(overheard.filter((data) => data.includes(answer.result.p7s) || data.includes('"ok"')), [],
      'no reply passes through the window');
  },

  async wrong_password() {
    const text = 'Signed after a second try';
    await page.fill('#text', text);
    await page.click('#sign');
    const window = await extensionWindow();
    // From the second failure on, the window counts them and names a key tied to another stick.
    for (const [attempt, message] of [[1, /^Wrong password\. Try again\.$/], [2, /^Wrong password \(2 attempts\)\. .*another USB stick/],
      [3, /^Wrong password \(3 attempts\)\. .*another USB stick/]]) {
      await typePassword(window, `not the password ${attempt}`);
      await waitFor(async () => message.test(await windowText(window, 'message')), `the window's text after ${attempt} wrong passwords`);
      assert.equal(await window.evaluate("document.getElementById('password').value"), '');
      if (attempt === 2) {
        await keepScreenshot(window, 'wrong-password-hint');
        await assertAccessible(window, 'two wrong passwords');
      }
    }
    await typePassword(window, PASSWORD);
    await windowClosed();
    const p7s = await waitFor(() => page.evaluate("document.getElementById('p7s').value"), 'the signature');
    verifySignature(fixture, p7s, Buffer.from(text, 'utf8'));
    assert.match(await page.evaluate("document.getElementById('message').textContent"), /^Signed by /);
  },

  async plain_names() {
    const started = await startCall('certificate()');
    await typePassword(await extensionWindow(), PASSWORD);
    const answer = await finishCall(started);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const { name, organization, issuerName, keyType, subject, issuer } = answer.result;
    assert.deepEqual({ name, organization, issuerName, keyType },
      { name: 'Zoë Tester', organization: 'drivesign browser tests', issuerName: 'Zoë Tester', keyType: 'EC' });
    assert.equal(subject, '/CN=Zo\\xC3\\xAB Tester/O=drivesign browser tests');
    assert.equal(issuer, subject);
  },

  async demo_cleared() {
    await page.click('#sign');
    await typePassword(await extensionWindow(), PASSWORD);
    const signed = await demoSettled((state) => state.signatureShown);
    assert.equal(signed.message, 'Signed by Zoë Tester (drivesign browser tests).');
    // The focus stays on the button that acted, the result is announced (role "status").
    assert.deepEqual(await page.evaluate("[document.activeElement.id, document.getElementById('message').getAttribute('role')]"),
      ['sign', 'status']);
    await assertAccessible(page, 'the demo page after a signature');
    assert.match(await page.evaluate("document.getElementById('certificate-fields').textContent"), /Zoë Tester/);

    const cleared = { signatureShown: false, p7s: '', certificateShown: false };
    setKeyFolderPresent(fixture, false);
    try {
      await page.click('#sign');
      const failed = await demoSettled((state) => state.code !== null);
      assert.deepEqual({ ...failed, message: '' }, { message: '', code: 'no_key_drive', ...cleared });
    } finally {
      setKeyFolderPresent(fixture, true);
    }

    await page.click('#certificate');
    await typePassword(await extensionWindow(), PASSWORD);
    await demoSettled((state) => state.certificateShown);
    await page.click('#sign');
    await (await extensionWindow()).click('#cancel');
    const cancelled = await demoSettled((state) => !state.certificateShown);
    assert.deepEqual({ ...cancelled, message: '' }, { message: '', code: null, ...cleared });
    assert.match(cancelled.message, /cancelled/);
    await windowClosed();
  },

  async cancel() {
    const started = await startCall('sign("never signed")');
    const window = await extensionWindow();
    // One request at a time per page: a second one, clicked too, is refused while the window is
    // open, in words that name no site.
    const second = await call('certificate()');
    assert.equal(second.code, 'busy', JSON.stringify(second));
    for (const site of [fixture.origin, '127.0.0.1']) {
      assert.ok(![second.message, second.detail].some((text) => text.includes(site)), JSON.stringify(second));
    }
    await window.click('#cancel');
    const answer = await finishCall(started);
    assert.equal(answer.code, 'user_cancelled', JSON.stringify(answer));
    assert.equal(answer.name, 'DriveSignError');
    await windowClosed();

    // Closing the window cancels too.
    const closing = await startCall('certificate()');
    await (await extensionWindow()).close();
    assert.equal((await finishCall(closing)).code, 'user_cancelled');
  },

  // No window without a person's click or key press in the page, in the tab in front.
  async no_click() {
    const outcome = (answer) => `${answer.code}: ${answer.detail}`;
    const rows = [
      // [what, why the extension says, the outcomes of its calls]
      ['a page that asks as it loads', /no click or key press/, () => withTab(
        `${fixture.origin}/tests/browser/pages/at_load.html`,
        (tab) => waitFor(() => tab.evaluate('window.atLoad'), 'the calls made at load'))],
      ['a page that asks again when the user cancels', /no click or key press/, async () => {
        const started = await startCall(`sign('first').catch((error) =>
          error.code === 'user_cancelled' ? library.sign('again without a click') : Promise.reject(error))`);
        await (await extensionWindow()).click('#cancel');
        return [outcome(await finishCall(started))];
      }],
      ['a click in a tab behind another', /not in the tab in front/,
        () => withTab(fixture.demoUrl, async () => [outcome(await call('sign("behind")'))])],
    ];
    for (const [what, why, run] of rows) {
      const outcomes = await run();
      assert.equal(outcomes.length > 0 && outcomes.every((text) => text.startsWith('no_user_action: ') && why.test(text)),
        true, `${what}: ${outcomes}`);
      await sleep(500);
      assert.equal((await session.extensionWindows()).length, 0, `${what}: no window may open`);
    }
  },

  // The bold name is the registrable domain by the public suffix list, and a long origin wraps, all of it in view.
  async site_names() {
    const rows = [
      [SITE_HOSTS.bucket, 'mybucket.s3.amazonaws.com', 'site-s3-bucket'],
      [SITE_HOSTS.longOrigin, 'attacker.co.at', 'site-long-origin'],
    ];
    for (const [host, site, step] of rows) {
      const origin = fixture.siteOrigin(host);
      await withTab(`${origin}/examples/demo/`, async (tab) => {
        const started = await startCall('sign("Pay 10 EUR to ACME")', tab);
        const window = await extensionWindow();
        const shown = await window.evaluate(`(() => {
          const asker = document.getElementById('asker');
          const box = asker.getBoundingClientRect();
          return { bold: asker.querySelector('strong').textContent, title: document.title, asker: asker.textContent,
            inView: asker.scrollWidth <= asker.clientWidth && box.left >= 0 && box.right <= innerWidth
              && document.scrollingElement.scrollWidth <= innerWidth };
        })()`);
        assert.deepEqual(shown, { bold: site, title: `Sign a text for ${site}`,
          asker: `${site} (${origin}) asks you to sign this text with the key on your USB key drive:`, inView: true });
        await keepScreenshot(window, step);
        await window.click('#cancel');
        assert.equal((await finishCall(started)).code, 'user_cancelled');
      });
      await windowClosed();
    }
  },

  // A right-to-left mark among numbers does not change their order on screen.
  async stored_order() {
    const text = 'Debit account / credit account\u05C3 1111 / 2222';
    const started = await startCall(`sign(${JSON.stringify(text)})`);
    const window = await extensionWindow();
    const shown = await window.evaluate(`(() => {
      const node = document.getElementById('text').firstChild;
      const box = (part) => {
        const range = document.createRange();
        range.setStart(node, node.data.indexOf(part));
        range.setEnd(node, node.data.indexOf(part) + part.length);
        const { left, top } = range.getBoundingClientRect();
        return { left, top };
      };
      const note = document.getElementById('direction-note');
      return { text: node.data, account: box('account\u05C3'), first: box('1111'), second: box('2222'),
        note: note && !note.hidden ? note.textContent : '' };
    })()`);
    assert.equal(shown.text, text);
    assert.equal(shown.first.top, shown.second.top, 'one line');
    assert.ok(shown.account.left < shown.first.left && shown.first.left < shown.second.left,
      `on screen: account at ${shown.account.left}, 1111 at ${shown.first.left}, 2222 at ${shown.second.left}`);
    assert.match(shown.note, /^This text mixes writing directions\./);
    await keepScreenshot(window, 'mixed-directions');
    await signInWindow(window, text, started);
    // A text without them has no note.
    const plain = await startCall('sign("Debit account / credit account: 1111 / 2222")');
    const plainWindow = await extensionWindow();
    assert.equal(await plainWindow.evaluate("document.getElementById('direction-note').hidden"), true);
    await plainWindow.click('#cancel');
    await finishCall(plain);
    await windowClosed();
  },

  // Characters that draw nothing in the window's font, whatever their kind: those that a scan of
  // the window's canvas found in each browser with Debian's fonts (Firefox: the modifier letter
  // U+1D3D and the combining keycap U+20E3; Chromium draws something for each), each marked.
  async drawn_nothing() {
    const found = { firefox: [0x1D3D, 0x20E3], chromium: [] }[browser.name];
    const characters = [0x2800, 0xFFFC, ...found].map((point) => String.fromCodePoint(point));
    const text = `Pay 10 EUR ${characters.join(' 0')} to ACME`;
    const started = await startCall(`sign(${JSON.stringify(text)})`);
    const window = await extensionWindow();
    const view = await window.evaluate(SHOWN_TEXT);
    const marker = (character) => `[U+${character.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}]`;
    assert.equal(view.text, `Pay 10 EUR ${characters.map(marker).join(' 0')} to ACME`);
    assert.match(view.note, /^This text contains characters that do not show on screen/);
    await signInWindow(window, text, started);
  },

  // The page opens the window on a click into a field of its own, and the user goes on typing the
  // password and Enter: the keys that reach the window before it could be read are dropped.
  async early_keys() {
    const started = await startCall('sign("Typed into the page")');
    const window = await waitFor(async () => {
      for (const candidate of await session.extensionWindows()) {
        if (await candidate.evaluate("document.activeElement?.id === 'password'").catch(() => false)) return candidate;
      }
      return null;
    }, 'the window\'s password field to have the focus', 20000);
    // Whether the first key came while Sign was still waiting for the window to be read.
    await window.evaluate(`(addEventListener('keydown', () => {
      window.firstKeyEarly ??= document.getElementById('confirm').disabled;
    }, true), true)`);
    await window.type(PASSWORD, { delayMs: 60 }); // a person's pace: longer than the delay in all
    await window.press('Enter');
    await sleep(1500);
    const stillWaiting = `Promise.race([window.drivesignCalls[${started.slot}],
      new Promise((resolve) => setTimeout(resolve, 0, 'waiting'))])`;
    assert.equal(await page.evaluate(stillWaiting), 'waiting', 'nothing may be signed');
    const state = await window.evaluate(`({ early: window.firstKeyEarly, field: document.getElementById('password').value,
      message: document.getElementById('message').textContent })`);
    assert.equal(state.early, true, 'the typing must begin before the window could be read');
    assert.deepEqual([state.field, state.message],
      ['', 'Keys pressed before this window could be read were not taken. Type your password now.']);
    await keepScreenshot(window, 'early-keys');
    // Typed again once the window could be read, the password signs.
    await signInWindow(window, 'Typed into the page', started);
  },

  // Only input that activates the page itself is a person's action: not Escape, not Shift alone,
  // not a click in a frame of another site (whose activation the browser passes on to the page).
  async inactive_input() {
    await page.evaluate(`(() => {
      window.inputCalls = [];
      const ask = (why) => window.inputCalls.push(${LIBRARY}.then((library) => library.sign(why)).then(
        () => 'signed', (error) => error.code));
      window.onkeydown = (event) => { if (!event.repeat) ask('after the key ' + event.key); };
      window.onmessage = (event) => { if (event.data === 'clicked in the frame') ask('after a click in a frame'); };
      const frame = document.createElement('iframe');
      frame.id = 'third-party';
      frame.src = ${JSON.stringify(`${fixture.otherOrigin}/tests/browser/pages/third_party_frame.html`)};
      frame.style = 'position: fixed; top: 80px; left: 20px; width: 240px; height: 80px; z-index: 2147483647';
      document.body.append(frame);
      return new Promise((resolve) => { frame.onload = () => resolve(true); });
    })()`);
    const outcomes = async (count) => {
      await waitFor(async () => (await page.evaluate('window.inputCalls.length')) >= count, `${count} calls`);
      return page.evaluate('Promise.all(window.inputCalls)');
    };
    try {
      // The user cancels with Escape; Escape, then Shift, in the page asks again.
      const started = await startCall('sign("cancelled with Escape")');
      await (await extensionWindow()).press('Escape');
      assert.equal((await finishCall(started)).code, 'user_cancelled');
      await windowClosed();
      await page.activate();
      await page.press('Escape');
      await page.press('Shift');
      // Shift in the page, then a click inside the frame of another site.
      await page.press('Shift');
      await page.click('#third-party');
      assert.deepEqual(await outcomes(4), Array(4).fill('no_user_action'));
      assert.equal((await session.extensionWindows()).length, 0, 'no window may open');
      // A letter typed in the page (the frame, which has the focus, taken away) is a person's action.
      await page.evaluate("(document.getElementById('third-party').remove(), true)");
      await page.press('a');
      await (await extensionWindow()).click('#cancel');
      assert.deepEqual((await outcomes(5)).at(-1), 'user_cancelled');
      await windowClosed();
    } finally {
      await page.evaluate(`(window.onkeydown = window.onmessage = null, document.getElementById('third-party')?.remove(), true)`);
    }
  },

  // What one page can start: at most four host processes at once, however
  // often it asks; another site's request is not held up; texts beyond the
  // host's limit are refused at once, however large.
  async host_limits() {
    const calls = 120;
    await page.evaluate(`(window.flood = [], ${LIBRARY}.then((library) => {
      for (let index = 0; index < ${calls}; index++) {
        library.status({ timeout: 300000 }).then(() => window.flood.push(Date.now()), (error) => window.flood.push(error.code));
      }
      return true;
    }))`);
    let most = 0;
    const sampling = (async () => {
      while ((await page.evaluate('window.flood.length')) < calls) {
        most = Math.max(most, session.hostProcesses());
        await sleep(2);
      }
    })();
    // Another site's version(), once the flood runs: the answers the flood got meanwhile.
    await waitFor(async () => (await page.evaluate('window.flood.length')) > 0, 'the first status answer');
    const other = await withTab(`${fixture.otherOrigin}/examples/demo/`, (tab) => tab.evaluate(`${LIBRARY}.then(async (library) => {
      const asked = Date.now();
      const answer = await library.version().then((result) => result.host, (error) => error.code);
      return { asked, answered: Date.now(), answer };
    })`));
    await sampling;
    const flood = await page.evaluate('window.flood');
    assert.deepEqual(flood.filter((entry) => typeof entry !== 'number'), [], 'every status() is answered');
    const meanwhile = flood.filter((at) => at > other.asked && at <= other.answered).length;
    console.log(`# ${browser.name}: at most ${most} host processes for ${calls} status() calls; `
      + `${meanwhile} of them answered while another site's version() waited`);
    assert.ok(most >= 1 && most <= 4, `${most} host processes at once`);
    assert.equal(other.answer, '1.01');
    assert.ok(meanwhile <= 8, `another site's version() waited for ${meanwhile} answers of the first`);

    // Six texts of 32 MiB straight to the relay are refused at once: in no
    // longer than twice the time the page takes to send them through a
    // MessageChannel and back (on a machine that copies 32 MiB in 10 ms, the
    // refusal takes some 100 ms).
    const refused = await page.evaluate(`(async () => {
      const text = 'x'.repeat(32 * 1024 * 1024);
      const sixTimes = async (send) => {
        const started = performance.now();
        const answers = await Promise.all(Array.from({ length: 6 }, () => new Promise((resolve) => {
          const { port1, port2 } = new MessageChannel();
          port1.onmessage = (event) => { if (!event.data.accepted) resolve(event.data.error?.code ?? event.data.length); };
          send(port1, port2);
        })));
        return { answers, ms: performance.now() - started };
      };
      const relay = await sixTimes((ours, theirs) =>
        window.postMessage({ type: 'drivesign:request', command: 'sign', data: text }, '/', [theirs]));
      const roundTrip = await sixTimes((ours, theirs) => {
        theirs.onmessage = (event) => theirs.postMessage(event.data);
        ours.postMessage(text);
      });
      return { answers: relay.answers, ms: relay.ms, roundTripMs: roundTrip.ms };
    })()`);
    console.log(`# ${browser.name}: six 32 MiB texts refused in ${refused.ms.toFixed(0)} ms `
      + `(sent there and back through a MessageChannel in ${refused.roundTripMs.toFixed(0)} ms)`);
    assert.deepEqual(refused.answers, Array(6).fill('request_too_large'));
    assert.ok(refused.ms < 2 * refused.roundTripMs, JSON.stringify(refused));
  },

  // A request ends with its page: the window says so and closes, and the next site is served.
  async page_gone() {
    const rows = [
      ['the tab closes', async () => withTab(fixture.demoUrl, async (tab) => {
        await startCall('sign("for a tab that closes")', tab);
        const window = await extensionWindow();
        await tab.close();
        return window;
      })],
      ['the page gives up waiting', async () => {
        const started = await startCall('sign("for a page that gives up", { timeout: 4000 })');
        const window = await extensionWindow();
        assert.equal((await finishCall(started)).code, 'timeout');
        return window;
      }],
    ];
    for (const [what, run] of rows) {
      await windowEnded(await run());
      const served = await withTab(`${fixture.otherOrigin}/examples/demo/`, async (tab) => {
        const started = await startCall('certificate()', tab);
        const window = await extensionWindow();
        const asker = await windowText(window, 'asker');
        await window.click('#cancel');
        await finishCall(started);
        return asker;
      });
      assert.ok(served.startsWith(askerLine(fixture.otherOrigin)), `${what}: ${served}`);
      await windowClosed();
    }
  },

  // A sandboxed document (an opaque origin) of a served site is refused.
  async sandboxed() {
    await withTab(`${fixture.demoUrl}?sandbox`, async (tab) => {
      assert.equal(await tab.evaluate('window.origin'), 'null');
      for (const expression of ['version()', 'sign("from a sandbox")']) {
        const answer = await call(expression, tab);
        assert.equal(answer.code, 'origin_not_allowed', `${expression}: ${JSON.stringify(answer)}`);
      }
    });
    assert.equal((await session.extensionWindows()).length, 0);
  },

  // Requests that only a script talking to the relay itself can send.
  async bad_request() {
    const rows = [
      [{ command: 'format_drive', data: '' }, 'bad_request'],
      [{ command: 'sign', data: { text: 'not a text' } }, 'bad_request'],
      [{ command: 'sign', data: 'x'.repeat(100000) }, 'request_too_large'],
    ];
    for (const [fields, code] of rows) {
      const answer = await rawRequest(fields);
      assert.equal(answer.error?.code, code, JSON.stringify(answer).slice(0, 300));
    }
    await sleep(500);
    assert.equal((await session.extensionWindows()).length, 0, 'no window may open');
  },

  async too_large() {
    const answer = await call(`sign(${JSON.stringify('<'.repeat(200))})`);
    assert.equal(answer.code, 'request_too_large', JSON.stringify(answer));
    assert.match(answer.message, /too long/);
    await sleep(500);
    assert.equal((await session.extensionWindows()).length, 0, 'nothing may be sent on');
  },

  async shown_as_signed() {
    for (const { text, shown, names, shape, step } of SHOWN_AS_SIGNED) {
      const started = await startCall(`sign(${JSON.stringify(text)})`);
      const window = await extensionWindow();
      const view = await window.evaluate(SHOWN_TEXT);
      assert.equal(view.text, shown, JSON.stringify(text));
      assert.deepEqual(view.markers, shown.match(/\[[^\]]+\]/g));
      assert.ok(view.onlyTextAndMarkers && view.styledApart, JSON.stringify(view));
      if (shown.includes('U+')) assert.match(view.note, /^This text contains characters that do not show on screen/);
      else assert.equal(view.note, '');
      const bytes = Buffer.from(text, 'utf8');
      assert.equal(await windowText(window, 'size'), `${bytes.length} bytes (UTF-8) will be signed.`);
      // Read out as shown: each marker by its name, the password field with the site and the text's summary.
      assert.deepEqual(view.names, names.map((name) => `hidden character: ${name}`), JSON.stringify(text));
      const spoken = await window.evaluate(SPOKEN);
      assert.deepEqual(spoken.password, [await windowText(window, 'asker'),
        `${bytes.length} bytes (UTF-8) will be signed. ${shape}`]);
      assert.equal(spoken.heading, `Sign a text for ${siteShown(fixture.origin)}`);
      if (step) {
        await assertAccessible(window, 'hidden characters');
        await keepAccessibilityTree(window, step);
        await keepScreenshot(window, step);
      }
      await signInWindow(window, text, started);
    }
  },

  async unsignable_text() {
    for (const text of ['Pay 100\u0000 EUR', '', ' \n\u200B\u202E']) {
      const answer = await call(`sign(${JSON.stringify(text)})`);
      assert.equal(answer.code, 'bad_request', JSON.stringify([text, answer]));
      assert.match(answer.message, /cannot be signed as it is/);
    }
    await sleep(500);
    assert.equal((await session.extensionWindows()).length, 0, 'no window may open');
  },

  async sign_after_text_end() {
    const text = Array.from({ length: 30 }, (_, index) => `Clause ${index + 1}: the buyer pays.`).join('\n');
    const started = await startCall(`sign(${JSON.stringify(text)})`);
    const window = await extensionWindow();
    await window.fill('#password', PASSWORD);
    await sleep(1500);
    assert.equal(await signEnabled(window), false, 'Sign before the end of the text was in view');
    assert.equal(await window.evaluate("document.getElementById('scroll-hint').hidden"), false);
    await window.evaluate(SCROLL_TO_END);
    await waitFor(() => signEnabled(window), 'Sign once the text was scrolled to its end');
    assert.equal(await window.evaluate("document.getElementById('scroll-hint').hidden"), true);
    await signInWindow(window, text, started);
  },

  async sign_after_focus_delay() {
    const started = await startCall('sign("Signed after a pause")');
    const window = await extensionWindow();
    // Never enabled before the window has been open for the delay.
    assert.ok(await window.evaluate("document.getElementById('confirm').disabled || performance.now() >= 700"));
    await waitFor(() => signEnabled(window), 'Sign after the delay');
    // Losing the focus disables Sign; regaining it starts the whole delay again.
    await window.evaluate(`(window.focusDelay = {}, addEventListener('focus', () => {
      focusDelay.focused = performance.now();
      const button = document.getElementById('confirm');
      new MutationObserver((_, observer) => {
        if (button.disabled) return;
        focusDelay.waited = performance.now() - focusDelay.focused;
        observer.disconnect();
      }).observe(button, { attributes: true });
    }, { once: true }), true)`);
    await session.moveFocus(window, page);
    await waitFor(async () => !(await signEnabled(window)), 'Sign disabled once the window lost the focus');
    await session.moveFocus(page, window);
    await waitFor(() => signEnabled(window), 'Sign after the delay again');
    const { waited } = await window.evaluate('focusDelay');
    assert.ok(waited >= 690, `enabled ${waited} ms after the focus came back`); // 700 ms on a coarse clock
    await signInWindow(window, 'Signed after a pause', started);
  },

  async keyboard() {
    // Tab goes from the password to Sign to Cancel; Enter signs.
    const signing = await startCall('sign("Signed with Enter")');
    let window = await extensionWindow();
    assert.equal(await window.evaluate('document.activeElement.id'), 'password');
    await window.fill('#password', PASSWORD);
    await waitFor(() => signEnabled(window), 'Sign after the delay');
    const focusOrder = [];
    for (const key of ['Tab', 'Tab']) {
      await window.press(key);
      focusOrder.push(await window.evaluate('document.activeElement.id'));
    }
    assert.deepEqual(focusOrder, ['confirm', 'cancel']);
    await window.evaluate("(document.getElementById('password').focus(), true)");
    await window.press('Enter');
    assertSignature(await finishCall(signing), Buffer.from('Signed with Enter'));
    await windowClosed();

    // Enter does nothing while Sign does not work (the text not yet read to its end); Escape cancels.
    const cancelling = await startCall(`sign(${JSON.stringify(LONG_TEXT)})`);
    window = await extensionWindow();
    await window.fill('#password', PASSWORD);
    await sleep(1000);
    await window.press('Enter');
    await sleep(1000);
    const stillWaiting = `Promise.race([window.drivesignCalls[${cancelling.slot}],
      new Promise((resolve) => setTimeout(resolve, 0, 'waiting'))])`;
    assert.equal(await page.evaluate(stillWaiting), 'waiting');
    await window.press('Escape');
    assert.equal((await finishCall(cancelling)).code, 'user_cancelled');
    await windowClosed();
  },

  // A text of 40 lines read and signed with the keyboard alone: the text region comes before the
  // password in the Tab order, Enter on the unread text says why nothing happens, Page Down and
  // End scroll the region, and Enter in the password field signs.
  async keyboard_long_text() {
    const text = Array.from({ length: 40 }, (_, index) => `Clause ${index + 1}: pay.`).join('\n');
    const started = await startCall(`sign(${JSON.stringify(text)})`);
    const window = await extensionWindow();
    assert.equal(await window.evaluate('document.activeElement.id'), 'password');
    const spoken = await window.evaluate(SPOKEN);
    assert.deepEqual([spoken.region, spoken.confirm], [['Text to sign', 0], ['Scroll to the end of the text to sign it.']]);
    await sleep(1000); // past the focus delay: only the unread text keeps Sign disabled
    await window.press('Enter');
    await waitFor(async () => (await windowText(window, 'message')) === 'Scroll to the end of the text to sign it.',
      'Enter on the unread text to say, as an alert, why it does not sign');
    assert.equal(await window.evaluate("document.getElementById('message').getAttribute('role')"), 'alert');
    await window.press('Shift+Tab');
    assert.equal(await window.evaluate('document.activeElement.id'), 'signing');
    await window.press('PageDown');
    await waitFor(() => window.evaluate("document.getElementById('signing').scrollTop > 0"), 'Page Down to scroll the text');
    await window.press('End');
    await waitFor(() => signEnabled(window), 'Sign once End has brought the end of the text into view');
    assert.deepEqual((await window.evaluate(SPOKEN)).confirm, [], 'the instruction goes with the rule it explains');
    assert.equal(await windowText(window, 'message'), '');
    await window.press('Tab');
    assert.equal(await window.evaluate('document.activeElement.id'), 'password');
    await window.type(PASSWORD);
    await window.press('Enter');
    assertSignature(await finishCall(started), Buffer.from(text, 'utf8'));
    await windowClosed();
  },

  // Every control in reach at any zoom: at 100 % the password field and the buttons are in view
  // without the window scrolling, with the longest message; from 125 % to 200 % the window scrolls
  // to them where it must, the text keeps four lines or more and the heading stays. At 200 % a
  // mouse click on Sign signs.
  async buttons_in_view() {
    try {
      for (const [what, text] of [['short', 'A short text'], ['long', LONG_TEXT]]) {
        const started = await startCall(`sign(${JSON.stringify(text)})`);
        const window = await extensionWindow();
        await zoomWindow(window, 1); // the browser keeps the zoom of the extension's pages from the window before
        await window.evaluate(SCROLL_TO_END);
        // The window's longest message, below the password field.
        for (const attempt of [1, 2]) {
          await typePassword(window, `not the password ${attempt}`);
          await waitFor(async () => (await windowText(window, 'message')).startsWith('Wrong'), 'the wrong password');
        }
        const width = await window.evaluate('innerWidth');
        for (const zoom of [1, 1.25, 1.5, 1.75, 2]) {
          await zoomWindow(window, zoom);
          // Firefox rounds the zoom to whole device pixels per app unit: 175 % is 176.5 % there.
          await waitFor(async () => Math.abs((await window.evaluate('innerWidth')) * zoom / width - 1) < 0.02, `${zoom * 100} % zoom`);
          const where = `${what} text at ${zoom * 100} %`;
          if (zoom === 1) {
            assert.deepEqual(await window.evaluate(LAYOUT), { password: true, confirm: true, cancel: true, windowScrolls: false },
              where);
          }
          const { textLines, ...reach } = await window.evaluate(REACHABLE);
          assert.deepEqual(reach, { cutOff: [], sideways: false, heading: true }, where);
          if (what === 'long') assert.ok(textLines >= 4, `${where}: ${textLines} lines of the text in view`);
          if (what === 'long' && zoom === 1.5) await keepScreenshot(window, 'zoom-150');
        }
        await window.fill('#password', PASSWORD);
        await waitFor(() => signEnabled(window), 'Sign at 200 %');
        await keepScreenshot(window, `zoom-200-${what}`);
        await window.evaluate("(document.getElementById('confirm').scrollIntoView({ block: 'end' }), true)");
        await keepScreenshot(window, `zoom-200-${what}-buttons`);
        await assertAccessible(window, `a ${what} text at 200 % zoom after two wrong passwords`);
        await window.click('#confirm');
        assertSignature(await finishCall(started), Buffer.from(text, 'utf8'));
        await windowClosed();
      }
    } finally {
      // The next window at 100 % again.
      const started = await startCall('certificate()');
      const window = await extensionWindow();
      await zoomWindow(window, 1);
      await window.click('#cancel');
      await finishCall(started);
      await windowClosed();
    }
  },

  // Dark mode: in the system's light and dark schemes the controls stand out from the background
  // by 3:1 or more and axe finds the texts' contrast enough (4.5:1); the demo page in dark mode too.
  async colours() {
    try {
      for (const scheme of ['light', 'dark']) {
        if (scheme === 'dark') await showMedia({ colorScheme: 'dark' });
        const { window, started } = await wrongPasswordWindow();
        const colours = await window.evaluate(COLOURS);
        assert.equal(colours.dark, scheme === 'dark', scheme);
        assert.ok(colours.controls >= 3, `${scheme} mode: controls at ${colours.controls.toFixed(2)}:1`);
        await assertAccessible(window, `${scheme} mode with a wrong password`);
        if (scheme === 'dark') await keepScreenshot(window, 'dark');
        await cancelWindow(window, started);
      }
      await assertAccessible(page, 'the demo page in dark mode');
    } finally {
      await showMedia({});
    }
  },

  // In forced colours, where the tints are gone, the markers and the error keep a frame or bar of their own.
  async forced_colours() {
    try {
      await showMedia({ forcedColors: 'active' });
      const { window, started } = await wrongPasswordWindow();
      const colours = await window.evaluate(COLOURS);
      assert.deepEqual([colours.markerFramed, colours.errorBarred], [true, true]);
      await keepScreenshot(window, 'forced-colours');
      await cancelWindow(window, started);
    } finally {
      await showMedia({});
    }
  },

  async long_password() {
    // The longest plain ASCII text that leaves room for a password of 64 bytes of UTF-8.
    const room = 1023 - 64 - JSON.stringify({ command: 'sign', req_id: '999999999', password: '', data: '' }).length;
    const tooLong = await call(`sign(${JSON.stringify('x'.repeat(room + 1))})`);
    assert.equal(tooLong.code, 'request_too_large', JSON.stringify(tooLong));
    const text = 'x'.repeat(room);
    const started = await startCall(`sign(${JSON.stringify(text)})`);
    const window = await extensionWindow();
    await window.evaluate(SCROLL_TO_END);
    // A password of 65 bytes is refused in the window and not sent: the request goes on, and the
    // 64-byte one after it reaches the host as the first wrong password.
    const attempts = [
      { password: `${'é'.repeat(32)}x`, message: /^This password is too long to be sent with this text/, step: 'long-text-refused' },
      { password: 'é'.repeat(32), message: /^Wrong password\. Try again\.$/ },
    ];
    for (const { password, message, step } of attempts) {
      await typePassword(window, password);
      await waitFor(async () => message.test(await windowText(window, 'message')), `the window's answer to ${password}`);
      if (step) await keepScreenshot(window, step);
    }
    await signInWindow(window, text, started);
  },

  // Without the relay's mark a call is answered at once, well before the 3 s the
  // acknowledgement may take; a mark put back brings the relay's answers back.
  async absent_extension() {
    const { present, inFrame, unmarked, markedAgain } = await page.evaluate(PRESENCE);
    assert.equal(present, true, 'the relay marks the page it serves');
    for (const [where, answer] of [['in a frame of the page', inFrame], ['in the page without its mark', unmarked]]) {
      assert.equal(answer.present, false, where);
      assert.equal(answer.code, 'timeout', where);
      assert.ok(answer.ms < 1000, `${where}: answered after ${answer.ms} ms`);
    }
    assert.equal(markedAgain, 'answered');
  },

  // The page library in a page under the strict policy that docs/web-developers.md shows
  // (STRICT_CSP): it detects drivesign as the page loads, and reads the certificate and signs on
  // the page's own buttons, and the policy refuses nothing. An inline script put in the page
  // afterwards is refused, and seen: the policy is in force and the watch sees what it refuses.
  async strict_csp() {
    await withTab(`${fixture.origin}/tests/browser/pages/strict_csp.html?strict-csp`, async (tab) => {
      const answer = (id) => waitFor(() => tab.evaluate(`window.answers?.${id} ?? null`), `the page's ${id}`);
      assert.deepEqual(await answer('detected'),
        { ok: true, result: { present: true, host: '1.01', extension: '1.0.0', keyDrive: true } });
      await tab.click('#read-certificate');
      await typePassword(await extensionWindow(), PASSWORD);
      const read = await answer('certificate');
      assert.deepEqual([read.ok, read.result?.name], [true, 'Zoë Tester'], JSON.stringify(read));
      await windowClosed();

      await tab.click('#sign');
      await typePassword(await extensionWindow(), PASSWORD);
      const signed = await answer('signed');
      const text = 'Pay 10 EUR to ACME\nfrom a page under a strict policy';
      assert.deepEqual([signed.ok, signed.result?.text, signed.result?.name], [true, text, 'Zoë Tester'],
        JSON.stringify(signed));
      verifySignature(fixture, signed.result.p7s, Buffer.from(text, 'utf8'));
      await windowClosed();
      assert.deepEqual(await refusals(tab), { violations: [], console: [] }, `refused under ${STRICT_CSP}`);

      await tab.evaluate(`(() => {
        const script = document.createElement('script');
        try {
          script.textContent = 'window.inlineRan = true';
        } catch {
          // Trusted Types refuse the text itself.
        }
        document.head.append(script);
        return true;
      })()`);
      const refused = await waitFor(async () => {
        const found = await refusals(tab);
        return found.violations.length > 0 && found.console.length > 0 && found;
      }, 'the inline script to be refused and seen');
      assert.equal(await tab.evaluate('window.inlineRan ?? false'), false, JSON.stringify(refused));
    });
  },

  async not_registered() {
    tool(fixture, browser.registration(fixture).uninstall);
    try {
      const answer = await call('version()');
      assert.equal(answer.code, 'host_not_found', JSON.stringify(answer));
      assert.match(answer.message, /^drivesign is not set up in this browser: see https:\/\//);
      assert.equal(answer.detail, browser.hostNotFound);
      // The demo page shows the setup address as a link.
      await page.click('#status');
      const link = await waitFor(() => page.evaluate(`(() => {
        const link = document.querySelector('#message[data-code="host_not_found"] a');
        return link && [link.textContent, link.href];
      })()`), 'the demo page to show the setup link');
      assert.deepEqual(link, ['https://drivesign.org/start', 'https://drivesign.org/start']);
    } finally {
      tool(fixture, browser.registration(fixture).install);
    }
    assert.equal((await call('version()')).ok, true);
  },

  // A browser whose own language is German: the window speaks it, and so does the page library
  // in a page without a language of its own; in an English page it speaks English.
  async german() {
    await restartBrowser('de');
    try {
      const text = 'Zahlen Sie 10\u200B0 EUR\n\n\nan Zoë';
      const started = await startCall(`sign(${JSON.stringify(text)})`);
      const window = await extensionWindow();
      const shown = await window.evaluate(`(() => {
        const text = (id) => document.getElementById(id).textContent;
        return { lang: document.documentElement.lang, windowTitle: document.title, title: text('title'),
          asker: text('asker'), text: text('text'),
          note: text('hidden-note'), size: text('size'), shape: text('shape'), label: document.querySelector('label').textContent,
          marker: document.querySelector('#text [role=img]').title,
          region: document.getElementById('signing').getAttribute('aria-label'),
          confirm: text('confirm'), cancel: text('cancel') };
      })()`);
      assert.deepEqual(shown, {
        lang: 'de',
        windowTitle: `Einen Text für ${siteShown(fixture.origin)} signieren`,
        title: `Einen Text für ${siteShown(fixture.origin)} signieren`,
        asker: `${siteShown(fixture.origin)} (${fixture.origin}) bittet Sie, diesen Text mit dem Schlüssel `
          + 'auf Ihrem USB-Schlüssellaufwerk zu signieren:',
        text: 'Zahlen Sie 10[U+200B]0 EUR\n[2 Leerzeilen]\nan Zoë',
        note: 'Dieser Text enthält Zeichen, die auf dem Bildschirm nicht zu sehen sind. '
          + 'Jedes erscheint als Markierung wie [U+200B] und wird mit dem Text signiert.',
        size: `${Buffer.byteLength(text)} Bytes (UTF-8) werden signiert.`,
        shape: '4 Zeilen, 1 verborgenes Zeichen.',
        label: 'Passwort Ihres Schlüssellaufwerks',
        marker: 'verborgenes Zeichen: Leerzeichen ohne Breite, U+200B',
        region: 'Zu signierender Text',
        confirm: 'Signieren',
        cancel: 'Abbrechen',
      });
      for (const [attempt, message] of [[1, /^Falsches Passwort\. Versuchen Sie es noch einmal\.$/],
        [2, /^Falsches Passwort \(2 Versuche\)\. .*anderen USB-Stick/]]) {
        await typePassword(window, `not the password ${attempt}`);
        await waitFor(async () => message.test(await windowText(window, 'message')),
          `the window to say in German that ${attempt} passwords were wrong`);
      }
      await window.fill('#password', PASSWORD);
      await waitFor(() => signEnabled(window), 'Signieren after the delay');
      await keepScreenshot(window, 'german');
      await assertAccessible(window, 'in German');
      await window.click('#cancel');
      const answer = await finishCall(started);
      // The demo page says it is English: the page library speaks English there.
      assert.deepEqual([answer.code, answer.message], ['user_cancelled', 'You cancelled the request in the drivesign window.']);
      await windowClosed();
      await page.evaluate("(document.documentElement.removeAttribute('lang'), true)");
      const refused = await call('sign("")');
      assert.deepEqual([refused.code, refused.message], ['bad_request',
        'Dieser Text kann so nicht signiert werden: Er ist leer, zeigt nichts an oder enthält Zeichen, die sich nicht signieren lassen.']);
    } finally {
      await restartBrowser();
    }
  },

  async ten_signatures() {
    const started = Date.now();
    for (let index = 1; index <= 10; index++) {
      const text = `Invoice ${index}: 10${index} EUR`;
      const signing = await startCall(`sign(${JSON.stringify(text)})`);
      await typePassword(await extensionWindow(), PASSWORD);
      assertSignature(await finishCall(signing), Buffer.from(text, 'utf8'));
      await windowClosed();
    }
    console.log(`# ${browser.name}: ten signatures in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  },
};

// Cases that need the suite's own registration.
const USER_REGISTRATION_ONLY = ['not_registered'];

for (const name of chosenCases ?? []) {
  if (!(name in cases)) throw new Error(`DRIVESIGN_BROWSER_CASES names no case "${name}" (cases: ${Object.keys(cases)})`);
  if (SYSTEM_REGISTRATION && USER_REGISTRATION_ONLY.includes(name)) {
    throw new Error(`case "${name}" changes the registration and cannot run with the system-wide one`);
  }
}

before(async () => {
  fixture = await setUp();
  if (!SYSTEM_REGISTRATION) tool(fixture, browser.registration(fixture).install);
  const started = Date.now();
  session = await browser.start(fixture, EXTENSION_FOLDER);
  console.log(`# ${browser.name} started in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  page = await session.openPage(fixture.demoUrl);
});

after(async () => {
  const hostsLeft = session ? await session.close() : [];
  fixture?.close();
  assert.deepEqual(hostsLeft, [], 'every host must have exited after its reply');
});

for (const [name, run] of Object.entries(cases)) {
  const chosen = chosenCases ? chosenCases.includes(name) : !(SYSTEM_REGISTRATION && USER_REGISTRATION_ONLY.includes(name));
  const timeout = RESTARTING_CASES.includes(name) ? 2 * CASE_TIMEOUT_MS : CASE_TIMEOUT_MS;
  if (chosen) test(`${browser.name}: ${name}`, { timeout }, run);
}
