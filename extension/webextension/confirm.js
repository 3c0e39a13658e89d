// The extension's window: shows which site asks to sign what (or to read the
// certificate), takes the password and hands it to the background. A wrong
// password keeps the window open for another try; "Cancel", Escape or
// closing the window cancels the request, Enter confirms as Sign does. Every
// text it shows comes from the browser's language tables
// (_locales/<language>/messages.json).

import { characterNameKey } from './character_names.js';
import { hostRequest } from './host_replies.js';
import { fitsHost } from './request_size.js';
import { charactersToMeasure, mixesDirections, textPieces } from './visible_text.js';

const api = globalThis.browser ?? globalThis.chrome;
const request = new URLSearchParams(location.search).get('request');
const KEEP_ALIVE_MS = 10000; // keeps the background awake while the user types
const CONFIRM_DELAY_MS = 700;
const FONT_FRAMES = 30; // how many frames the window waits for its fonts before it measures
const MEASURING_ROUNDS = 3;
const TEXT_MIN_HEIGHT = '7.2em'; // four lines and a little of the fifth, with the box's padding

const element = (id) => document.getElementById(id);

// The text of key in the language the browser chose for the extension.
const localized = (key, substitutions) => api.i18n.getMessage(key, substitutions);
const LANGUAGE = localized('window_language');
const number = (value) => new Intl.NumberFormat(LANGUAGE).format(value);

// The texts of the page itself, its regions' names, and its language.
function showPageTexts() {
  document.documentElement.lang = LANGUAGE;
  for (const node of document.querySelectorAll('[data-message]')) node.textContent = localized(node.dataset.message);
  for (const node of document.querySelectorAll('[data-label]')) node.setAttribute('aria-label', localized(node.dataset.label));
}

// The message of key_one or key_other, as the language counts, with count as its number.
const counted = (key, count) =>
  localized(new Intl.PluralRules(LANGUAGE).select(count) === 'one' ? `${key}_one` : `${key}_other`, [number(count)]);

// The message of key with nodes (elements and texts) in the place of its one placeholder.
function messageAround(key, ...nodes) {
  const slot = '\uE000';
  const [before, after = ''] = localized(key, [slot]).split(slot);
  return [before, ...nodes, after];
}

// Sign (or Allow) works only while no answer is pending, once the whole text
// has been in view, and after the window has had the focus for
// CONFIRM_DELAY_MS without a break: a page can neither hide a clause below
// the visible part of the text nor time the window to catch keys typed for
// another one.
const readiness = { working: false, textSeen: true, focusedLongEnough: false };

// While the text is unread, the instruction to scroll describes the disabled Sign button.
function showReadiness() {
  element('confirm').disabled = readiness.working || !readiness.textSeen || !readiness.focusedLongEnough;
  element('scroll-hint').hidden = readiness.textSeen;
  if (readiness.textSeen) element('confirm').removeAttribute('aria-describedby');
  else element('confirm').setAttribute('aria-describedby', 'scroll-hint');
  if (readiness.textSeen && element('message').textContent === localized('scroll_hint')) element('message').textContent = '';
}

let focusTimer;

// Starts the wait for Sign again: the window must keep the focus for
// CONFIRM_DELAY_MS from now on.
function waitForFocusDelay() {
  clearTimeout(focusTimer);
  readiness.focusedLongEnough = false;
  showReadiness();
  if (!document.hasFocus()) return;
  focusTimer = setTimeout(() => {
    readiness.focusedLongEnough = true;
    showReadiness();
  }, CONFIRM_DELAY_MS);
}

function confirmAfterFocusDelay() {
  window.addEventListener('focus', waitForFocusDelay);
  window.addEventListener('blur', () => {
    clearTimeout(focusTimer);
    readiness.focusedLongEnough = false;
    showReadiness();
  });
  waitForFocusDelay();
}

// Keys that reach the window before it has had the focus for the delay were
// typed before anyone could read it, most likely for the page that opened it
// (a page can open the window as the user types into a field of its own):
// they are dropped, the password field is emptied, the window says so, and
// the wait starts again, so that no key of such a burst of typing, its Enter
// among them, counts. Escape still cancels.
function dropEarlyKeys() {
  const early = (event) => !readiness.focusedLongEnough && event.key !== 'Escape';
  const drop = () => {
    element('password').value = ''; // keys typed earlier still, while the window opened
    element('message').textContent = localized('early_keys');
    element('message').classList.remove('quiet');
    waitForFocusDelay();
  };
  window.addEventListener('keydown', (event) => {
    if (!early(event)) return;
    event.preventDefault();
    event.stopPropagation();
    drop();
  }, true);
}

// The text keeps a usable height of about four lines in a low window (a high
// zoom), where the window scrolls instead; a shorter text keeps its own height.
function keepTextHeight(box) {
  const fit = () => {
    box.style.minHeight = '';
    box.style.minHeight = `min(${TEXT_MIN_HEIGHT}, ${box.scrollHeight + box.offsetHeight - box.clientHeight}px)`;
  };
  window.addEventListener('resize', fit);
  fit();
}

// The text counts as seen once its view has been scrolled to the end, or at
// once when it fits.
function confirmAfterTextEnd(box) {
  const check = () => {
    if (Math.ceil(box.scrollTop + box.clientHeight) < box.scrollHeight - 1) return;
    readiness.textSeen = true;
    showReadiness();
    box.removeEventListener('scroll', check);
    window.removeEventListener('resize', check);
  };
  readiness.textSeen = false;
  box.addEventListener('scroll', check);
  window.addEventListener('resize', check);
  check();
}

// The marker of a hidden character: its code point on screen, its name in the
// window's language as its tooltip, which is also what screen readers say for
// it (the title names an image; an aria-label as well would be read twice).
function characterMarker(piece) {
  const marker = document.createElement('span');
  marker.className = 'marker';
  marker.textContent = piece.shown;
  marker.setAttribute('role', 'img');
  marker.title = localized('hidden_character', [localized(characterNameKey(piece.codePoint)), piece.shown.slice(1, -1)]);
  return marker;
}

// The code points among characters that draw no ink in the font of box: each
// drawn alone on a canvas, large, in the box's own font (with the fallback
// fonts the browser picks for it, as in the box). Until the browser has its
// fonts at hand a canvas may draw nothing at all, so the window waits for
// them, a frame at a time, until "M" leaves ink. A browser may pick another
// font for a character only some frames after it was first asked to draw it
// (Firefox), and draw it otherwise meanwhile, so each character is measured
// in a few rounds, frames apart, and one round without ink marks it: a
// character marked wrongly only shows as its code point, one not marked
// wrongly may hide. A canvas without ink for "M" cannot be read (a browser
// that hides canvases from fingerprinting), and nothing is taken from it.
async function inklessCharacters(characters, box) {
  const style = getComputedStyle(box);
  const size = 48;
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 3 * size;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.font = `${style.fontStyle} ${style.fontWeight} ${size}px ${style.fontFamily}`;
  context.textBaseline = 'middle';
  const drawsInk = (character) => {
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.fillText(character, size, 1.5 * size); // room on every side for marks that reach out
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    return new Uint32Array(pixels.buffer).some((pixel) => pixel !== 0);
  };
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  await document.fonts.ready;
  for (let frame = 0; frame < FONT_FRAMES && !drawsInk('M'); frame++) await nextFrame();
  const inkless = new Set();
  for (let round = 0; round < MEASURING_ROUNDS; round++) {
    if (round > 0) {
      await nextFrame();
      await nextFrame();
    }
    if (!drawsInk('M')) continue;
    for (const character of characters) if (!drawsInk(character)) inkless.add(character.codePointAt(0));
  }
  return inkless;
}

// The marker of a run of blank lines, with the hidden characters in them.
function blankLinesMarker(piece) {
  const marker = document.createElement('span');
  marker.className = 'marker blank-lines';
  marker.textContent = piece.hidden.length === 0
    ? localized('blank_lines', [number(piece.count)])
    : localized('blank_lines_hidden', [number(piece.count), piece.hidden.map((shown) => shown.slice(1, -1)).join(' ')]);
  return marker;
}

// The text with every hidden character (among them those that draw nothing
// in the window's font) and every run of blank lines as a marker, styled
// apart from the text; a note above it when there are hidden characters, and
// one when it mixes writing directions. Returns how many hidden characters it
// holds.
async function showText(text) {
  const box = element('text');
  const pieces = textPieces(text, await inklessCharacters(charactersToMeasure(text), box));
  box.replaceChildren(...pieces.map((piece) => {
    if (piece.kind === 'text') return document.createTextNode(piece.shown);
    if (piece.kind === 'character') return characterMarker(piece);
    return blankLinesMarker(piece);
  }));
  element('direction-note').hidden = !mixesDirections(text);
  const markers = pieces.flatMap((piece) => (piece.kind === 'character' ? [piece.shown] : piece.hidden ?? []));
  element('hidden-note').hidden = markers.length === 0;
  if (markers.length > 0) {
    element('hidden-note').textContent = localized('hidden_note', [markers[0]]);
  }
  return pieces.reduce((count, piece) => count + (piece.kind === 'character' ? 1 : piece.hiddenCount ?? 0), 0);
}

// The text's summary below it: its size in bytes, its lines (a final line
// break starts none) and its hidden characters.
function showSummary(text, hiddenCount) {
  const bytes = new TextEncoder().encode(text).length;
  element('size').textContent = counted('size', bytes);
  const lines = text.split('\n').length - (text.endsWith('\n') ? 1 : 0);
  const hidden = hiddenCount === 0 ? localized('hidden_none') : counted('hidden', hiddenCount);
  element('shape').textContent = localized('text_shape', [counted('lines', lines), hidden]);
}

function send(kind, extra = {}) {
  return api.runtime.sendMessage({ kind, request, ...extra });
}

function showGone() {
  element('title').textContent = localized('ended_title');
  element('asker').textContent = localized('ended_text');
  element('signing').hidden = true;
  element('form').hidden = true;
}

function setBusy(busy, label) {
  for (const id of ['password', 'cancel']) element(id).disabled = busy;
  readiness.working = busy;
  showReadiness();
  element('message').textContent = busy ? label : '';
  element('message').classList.toggle('quiet', busy);
}

// Says, as an alert, that the text must be read to its end before it can be signed.
function announceScrollHint() {
  element('message').classList.remove('quiet');
  element('message').textContent = '';
  // A new text in the alert, set after the emptied one has been seen, is announced again.
  requestAnimationFrame(() => { element('message').textContent = localized('scroll_hint'); });
}

// Escape cancels as Cancel does, Enter confirms as Sign does (a button that
// has the focus takes Enter for itself); both only while their button works.
// Enter while the text is unread says why nothing happens.
function answerKeys() {
  document.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      element('cancel').click();
    } else if (event.key === 'Enter' && !(event.target instanceof HTMLButtonElement)) {
      event.preventDefault();
      if (!readiness.textSeen && !readiness.working) announceScrollHint();
      else element('form').requestSubmit();
    }
  });
}

// Sends the password for the request of details (its command and data); a
// wrong one is counted, and the window asks again. A password that would make
// the host request too large is not sent: the host would refuse it.
function submitPasswords(details) {
  const signing = details.command === 'sign';
  let failures = 0;
  element('form').addEventListener('submit', async (event) => {
    event.preventDefault();
    if (element('confirm').disabled) return;
    const password = element('password').value;
    if (!fitsHost(hostRequest(details.command, '', password, details.data))) {
      element('password').value = '';
      element('message').textContent = localized('password_too_long');
      return;
    }
    setBusy(true, localized(signing ? 'working_sign' : 'working_certificate'));
    const answer = await send('window-submit', { password });
    if (!answer?.wrongPassword) {
      window.close();
      return;
    }
    failures += 1;
    setBusy(false);
    element('password').value = '';
    // From the second failure on the window counts them and names a key tied
    // to another USB stick: a key container opens only on the stick it was
    // set up on, and answers every password there as wrong.
    element('message').textContent = failures === 1
      ? localized('wrong_password')
      : localized('wrong_password_again', [number(failures)]);
    element('password').focus();
  });
}

async function start() {
  const details = await send('window-details');
  if (!details || details.gone) {
    showGone();
    return;
  }
  const signing = details.command === 'sign';
  // The window's title and its heading name the site.
  document.title = localized(signing ? 'window_title_sign' : 'window_title_certificate', [details.site]);
  element('title').textContent = document.title;
  // The registrable domain stands out; the full origin beside it tells its sites apart.
  const site = document.createElement('strong');
  site.textContent = details.site;
  element('asker').replaceChildren(...messageAround(signing ? 'asker_sign' : 'asker_certificate',
    site, ` (${details.origin})`));
  // The password field is described by who asks and, for a signature, by the text's summary.
  element('password').setAttribute('aria-describedby', signing ? 'asker summary' : 'asker');
  if (signing) {
    showSummary(details.data, await showText(details.data));
    element('signing').hidden = false;
    element('summary').hidden = false;
  }
  element('confirm').textContent = localized(signing ? 'button_sign' : 'button_allow');
  element('form').hidden = false;
  if (signing) {
    keepTextHeight(element('signing'));
    confirmAfterTextEnd(element('signing'));
  }
  showReadiness();
  confirmAfterFocusDelay();
  element('password').focus();

  element('cancel').addEventListener('click', () => send('window-cancel').finally(() => window.close()));
  answerKeys();
  submitPasswords(details);
  setInterval(() => send('window-alive'), KEEP_ALIVE_MS);
}

// The background says so when the page of this window's request has gone; it then closes the window.
api.runtime.onMessage.addListener((message) => {
  if (message?.kind === 'request-ended' && message.request === request) showGone();
});

showPageTexts();
dropEarlyKeys();
start();
