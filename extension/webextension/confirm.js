// The extension's window: shows which site asks to sign what (or to read the
// certificate), takes the password and hands it to the background. A wrong
// password keeps the window open for another try; "Cancel", Escape or
// closing the window cancels the request, Enter confirms as Sign does. Every
// text it shows comes from the browser's language tables
// (_locales/<language>/messages.json).

import { hostRequest } from './host_replies.js';
import { fitsHost } from './request_size.js';
import { textPieces } from './visible_text.js';

const api = globalThis.browser ?? globalThis.chrome;
const request = new URLSearchParams(location.search).get('request');
const KEEP_ALIVE_MS = 10000; // keeps the background awake while the user types
const CONFIRM_DELAY_MS = 700;

const element = (id) => document.getElementById(id);

// The text of key in the language the browser chose for the extension.
const localized = (key, substitutions) => api.i18n.getMessage(key, substitutions);
const LANGUAGE = localized('window_language');
const number = (value) => new Intl.NumberFormat(LANGUAGE).format(value);

// The texts of the page itself, and its language.
function showPageTexts() {
  document.documentElement.lang = LANGUAGE;
  for (const node of document.querySelectorAll('[data-message]')) node.textContent = localized(node.dataset.message);
}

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

function showReadiness() {
  element('confirm').disabled = readiness.working || !readiness.textSeen || !readiness.focusedLongEnough;
  element('scroll-hint').hidden = readiness.textSeen;
}

function confirmAfterFocusDelay() {
  let timer;
  const focused = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      readiness.focusedLongEnough = true;
      showReadiness();
    }, CONFIRM_DELAY_MS);
  };
  window.addEventListener('focus', focused);
  window.addEventListener('blur', () => {
    clearTimeout(timer);
    readiness.focusedLongEnough = false;
    showReadiness();
  });
  if (document.hasFocus()) focused();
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

// The text with every hidden character and every run of blank lines as a
// marker, styled apart from the text; a note above it when there are hidden
// characters.
function showText(text) {
  const pieces = textPieces(text);
  element('text').replaceChildren(...pieces.map((piece) => {
    if (piece.kind === 'text') return document.createTextNode(piece.shown);
    const marker = document.createElement('span');
    marker.className = piece.kind === 'blank_lines' ? 'marker blank-lines' : 'marker';
    marker.textContent = piece.kind === 'blank_lines' ? localized('blank_lines', [number(piece.count)]) : piece.shown;
    return marker;
  }));
  const hidden = pieces.find((piece) => piece.kind === 'character');
  element('hidden-note').hidden = !hidden;
  if (hidden) {
    element('hidden-note').textContent = localized('hidden_note', [hidden.shown]);
  }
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

// Escape cancels as Cancel does, Enter confirms as Sign does (a button that
// has the focus takes Enter for itself); both only while their button works.
function answerKeys() {
  document.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      element('cancel').click();
    } else if (event.key === 'Enter' && !(event.target instanceof HTMLButtonElement)) {
      event.preventDefault();
      element('form').requestSubmit();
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
  element('title').textContent = localized(signing ? 'title_sign' : 'title_certificate');
  // The registrable domain stands out; the full origin beside it tells its sites apart.
  const site = document.createElement('strong');
  site.textContent = details.site;
  element('asker').replaceChildren(...messageAround(signing ? 'asker_sign' : 'asker_certificate',
    site, ` (${details.origin})`));
  document.title = localized(signing ? 'window_title_sign' : 'window_title_certificate', [details.site]);
  if (signing) {
    showText(details.data);
    const bytes = new TextEncoder().encode(details.data).length;
    const plural = new Intl.PluralRules(LANGUAGE).select(bytes) === 'one' ? 'size_one' : 'size_other';
    element('size').textContent = localized(plural, [number(bytes)]);
    element('signing').hidden = false;
  }
  element('confirm').textContent = localized(signing ? 'button_sign' : 'button_allow');
  element('form').hidden = false;
  if (signing) confirmAfterTextEnd(element('signing'));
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
start();
