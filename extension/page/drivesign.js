// drivesign.js: lets a web page sign with the key on the user's USB key drive
// through the drivesign browser extension. An ES module without dependencies.
//
//   import { sign, DriveSignError } from './drivesign.js';
//   const { signature, p7s, certificate } = await sign('Pay 100 EUR to ACME');
//
// The password is never seen by the page: the extension asks for it in its
// own window. Every call rejects with a DriveSignError whose `code` is one of
// ERROR_CODES (by name in ErrorCode).

/**
 * The stable error codes of DriveSignError by name, for comparisons that a
 * typo cannot break: `error.code === ErrorCode.NoUserAction`. The values are
 * the strings that `error.code` holds.
 */
export const ErrorCode = Object.freeze({
  HostNotFound: 'host_not_found',
  NoKeyDrive: 'no_key_drive',
  UserCancelled: 'user_cancelled',
  CertificateExpired: 'certificate_expired',
  NoCertificate: 'no_certificate',
  SigningFailed: 'signing_failed',
  RequestTooLarge: 'request_too_large',
  Timeout: 'timeout',
  Busy: 'busy',
  NoUserAction: 'no_user_action',
  OriginNotAllowed: 'origin_not_allowed',
  BadRequest: 'bad_request',
});

/** The stable error codes of DriveSignError: the values of ErrorCode. */
export const ERROR_CODES = Object.freeze(Object.values(ErrorCode));

/** Where people learn how to set drivesign up: the README's "Getting started". */
export const SETUP_URL = 'https://drivesign.org/start';

/**
 * The sentences of DriveSignError.message for people, one table per language.
 * The extension's _locales/<language>/messages.json hold the same entries
 * under the same keys, so that each language is translated in one file; the
 * page keeps its own copy because it must also speak when the extension is
 * missing. "$URL$" stands for SETUP_URL.
 */
export const ERROR_MESSAGES = Object.freeze({
  en: Object.freeze({
    error_host_not_found:
      'drivesign is not set up in this browser: see $URL$',
    error_extension_missing:
      'The drivesign extension is not installed in this browser, or not allowed on this site: see $URL$',
    error_no_key_drive:
      'Plug in the USB stick that holds your signing key.',
    error_user_cancelled:
      'You cancelled the request in the drivesign window.',
    error_certificate_expired:
      'The certificate on your USB stick has expired and can no longer sign. Ask whoever issued it for a new one.',
    error_no_certificate:
      'Your USB stick holds no certificate that drivesign can read. Ask whoever set up the stick for help.',
    error_signing_failed:
      'Something went wrong and nothing was signed. Try again.',
    error_request_too_large:
      'This text is too long to be signed.',
    error_timeout:
      'drivesign did not answer in time. Try again.',
    error_busy:
      'A drivesign window is already waiting for you: finish or cancel it first.',
    error_no_user_action:
      'drivesign opens its window only after you click or press a key on this page, with its tab in front. Try again.',
    error_origin_not_allowed:
      'This page cannot use drivesign: only secure (https) pages can.',
    error_bad_request:
      'This text cannot be signed as it is: it is empty, shows nothing, or holds characters that cannot be signed.',
  }),
  de: Object.freeze({
    error_host_not_found:
      'drivesign ist in diesem Browser nicht eingerichtet: siehe $URL$',
    error_extension_missing:
      'Die drivesign-Erweiterung ist in diesem Browser nicht installiert oder auf dieser Seite nicht zugelassen: siehe $URL$',
    error_no_key_drive:
      'Stecken Sie den USB-Stick ein, auf dem Ihr Signaturschlüssel liegt.',
    error_user_cancelled:
      'Sie haben die Anfrage im drivesign-Fenster abgebrochen.',
    error_certificate_expired:
      'Das Zertifikat auf Ihrem USB-Stick ist abgelaufen und kann nicht mehr signieren. Bitten Sie den Aussteller um ein neues.',
    error_no_certificate:
      'Auf Ihrem USB-Stick liegt kein Zertifikat, das drivesign lesen kann. Wenden Sie sich an die Stelle, die den Stick eingerichtet hat.',
    error_signing_failed:
      'Etwas ist schiefgegangen, nichts wurde signiert. Versuchen Sie es noch einmal.',
    error_request_too_large:
      'Dieser Text ist zu lang, um signiert zu werden.',
    error_timeout:
      'drivesign hat nicht rechtzeitig geantwortet. Versuchen Sie es noch einmal.',
    error_busy:
      'Ein drivesign-Fenster wartet bereits auf Sie: Schließen Sie es zuerst ab oder brechen Sie es ab.',
    error_no_user_action:
      'drivesign öffnet sein Fenster nur nach einem Klick oder Tastendruck auf dieser Seite, wenn ihr Tab vorne ist. Versuchen Sie es noch einmal.',
    error_origin_not_allowed:
      'Diese Seite kann drivesign nicht nutzen: Das können nur sichere (https-)Seiten.',
    error_bad_request:
      'Dieser Text kann so nicht signiert werden: Er ist leer, zeigt nichts an oder enthält Zeichen, die sich nicht signieren lassen.',
  }),
});

// The table of the page's language (its root element's lang attribute), else
// of the browser's, the first of them that has one; English when neither has.
function messagesOfPage() {
  const languages = [globalThis.document?.documentElement?.lang, globalThis.navigator?.language]
    .map((tag) => String(tag ?? '').toLowerCase().split('-')[0]);
  return ERROR_MESSAGES[languages.find((language) => Object.hasOwn(ERROR_MESSAGES, language)) ?? 'en'];
}

/**
 * The one error type of this library, in two layers: `code` is stable (one of
 * ERROR_CODES), `message` says in the page's language (else the browser's) what happened and
 * what a person can do, `detail` keeps the technical text for developers
 * (the host's code, byte counts, the browser's own message; "" when there is
 * none). situation picks a message other than the code's own.
 */
export class DriveSignError extends Error {
  constructor(code, detail = '', situation = code) {
    super(messagesOfPage()[`error_${situation}`].replace('$URL$', SETUP_URL));
    this.name = 'DriveSignError';
    this.code = code;
    this.detail = detail;
  }
}

// The message type on window.postMessage, shared with the extension's relay.
export const REQUEST_TYPE = 'drivesign:request';

// How long the extension's relay may take to acknowledge a request; without
// an acknowledgement the extension is not there.
const ACKNOWLEDGE_MS = 3000;

// The attribute that the extension's relay puts on the page's root element as
// the document starts, before any script of the page runs.
export const EXTENSION_MARKER = 'data-drivesign-extension';

// A missing extension is answered with the code `timeout`, the code callers
// have always received when no extension acknowledged a request, and with a
// message of its own that sends the person to SETUP_URL.
const extensionMissing = () => new DriveSignError(
  ErrorCode.Timeout, 'the drivesign extension is not installed or not enabled for this site', 'extension_missing');

/**
 * Whether the drivesign extension serves the page in win: its relay has
 * marked the root element. Certain once the document has been parsed
 * (readyState "interactive" or "complete", as for module scripts and
 * DOMContentLoaded); while it is still loading, a false may yet turn true.
 */
export function extensionPresent(win = window) {
  return win.document.documentElement?.hasAttribute(EXTENSION_MARKER) === true;
}

// No mark on a parsed document: the relay, which marks it as it starts, is not there.
const knownAbsent = (win) => win.document.readyState !== 'loading' && !extensionPresent(win);

/** Default time limits of the calls, in milliseconds. */
export const DEFAULT_TIMEOUTS = Object.freeze({
  version: 15000,
  status: 15000,
  certificate: 300000, // the user types the password
  sign: 300000,
});

/** The bytes of upper- or lower-case hexadecimal text. */
export function hexToBytes(hex) {
  if (hex.length % 2 !== 0 || /[^0-9A-Fa-f]/.test(hex)) throw new TypeError('not hexadecimal text');
  const bytes = new Uint8Array(hex.length / 2);
  for (let index = 0; index < bytes.length; index++) bytes[index] = parseInt(hex.substr(index * 2, 2), 16);
  return bytes;
}

/** "31.08.2021 17:33" (the host's UTC date) as "2021-08-31T17:33:00Z"; null when unreadable. */
export function isoDate(hostDate) {
  const match = /^(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d)$/.exec(hostDate ?? '');
  if (!match) return null;
  const [, day, month, year, hour, minute] = match;
  return `${year}-${month}-${day}T${hour}:${minute}:00Z`;
}

// The host writes a name in OpenSSL's one-line form, "/CN=Zo\xC3\xAB Tester/O=ACME":
// each entry is "/TYPE=value"; inside a value "/" and "+" are written "\/" and
// "\+", and each byte outside printable ASCII as "\xHH". A backslash of the
// value itself is written as it is.
const NAME_ENTRY_SEPARATOR = /(?<!\\)\//;
const NAME_VALUE_ESCAPES = /((?:\\x[0-9A-Fa-f]{2})+)|\\([/+])/g;

// The length of the well-formed UTF-8 sequence of a character outside ASCII
// at bytes[at] (no overlong forms, surrogates or code points past U+10FFFF),
// or 0 where there is none.
function utf8SequenceLength(bytes, at) {
  const lead = bytes[at];
  let length;
  let [low, high] = [0x80, 0xbf];
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead === 0xe0) low = 0xa0;
    if (lead === 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead === 0xf0) low = 0x90;
    if (lead === 0xf4) high = 0x8f;
  } else return 0;
  if (at + length > bytes.length || bytes[at + 1] < low || bytes[at + 1] > high) return 0;
  for (let next = at + 2; next < at + length; next++) {
    if (bytes[next] < 0x80 || bytes[next] > 0xbf) return 0;
  }
  return length;
}

// A run of "\xHH" escapes as text: the UTF-8 characters outside ASCII that
// its bytes form, and every other byte (control characters, bytes of no
// character) as the escape the host wrote, so that nothing vanishes.
function decodeEscapeRun(run) {
  const digits = run.split('\\x').slice(1);
  const bytes = Uint8Array.from(digits, (pair) => parseInt(pair, 16));
  const decoder = new TextDecoder();
  let text = '';
  for (let at = 0; at < bytes.length;) {
    const length = utf8SequenceLength(bytes, at);
    if (length > 0) {
      text += decoder.decode(bytes.subarray(at, at + length));
      at += length;
    } else {
      text += `\\x${digits[at]}`;
      at += 1;
    }
  }
  return text;
}

/**
 * The entries of a name in the host's one-line form, in the host's order,
 * their values as plain text: [{ type: 'CN', value: 'Zoë Tester' }, ...].
 */
export function nameEntries(oneLine) {
  if (typeof oneLine !== 'string') return [];
  return oneLine.split(NAME_ENTRY_SEPARATOR).filter((entry) => entry.includes('=')).map((entry) => {
    const equals = entry.indexOf('=');
    const value = entry.slice(equals + 1)
      .replace(NAME_VALUE_ESCAPES, (escape, run, separator) => (run ? decodeEscapeRun(run) : separator));
    return { type: entry.slice(0, equals), value };
  });
}

// The value of the name's last entry of type (the most specific one), or null.
function nameValue(oneLine, type) {
  return nameEntries(oneLine).findLast((entry) => entry.type === type)?.value ?? null;
}

const KEY_TYPES = new Map([['rsaEncryption', 'RSA'], ['id-ecPublicKey', 'EC']]);

/**
 * The certificate fields of the host's "info" reply: the raw texts, the dates
 * also in ISO 8601 UTC, and the names as plain text.
 */
export function certificateFromInfo(info) {
  return {
    name: nameValue(info.subj, 'CN'),
    organization: nameValue(info.subj, 'O'),
    issuerName: nameValue(info.issuer, 'CN'),
    keyType: KEY_TYPES.get(info.algoritm) ?? null,
    subject: info.subj,
    issuer: info.issuer,
    serial: info.serial,
    algorithm: info.algoritm,
    notBefore: info.notbefore,
    notAfter: info.notafter,
    notBeforeIso: isoDate(info.notbefore),
    notAfterIso: isoDate(info.notafter),
  };
}

/**
 * Sends one request through the extension's relay in win and resolves with
 * the extension's result, or rejects with a DriveSignError. The request
 * carries its own MessageChannel port: the relay answers on it alone, and a
 * request that times out says so on it, which ends it in the extension too.
 */
export function relayRequest(win, command, data, timeoutMs = DEFAULT_TIMEOUTS[command]) {
  return new Promise((resolve, reject) => {
    if (knownAbsent(win)) {
      reject(extensionMissing());
      return;
    }
    const { port1: port, port2: relayPort } = new MessageChannel();
    // The timers are set below, once the port listens; finish runs only after.
    const finish = () => {
      clearTimeout(acknowledgeTimer);
      clearTimeout(answerTimer);
      port.onmessage = null;
      port.close();
    };
    // Tells the relay that the page gave up, so that the request ends in the extension too.
    const giveUp = (error) => {
      port.postMessage({ cancel: true });
      finish();
      reject(error);
    };
    port.onmessage = (event) => {
      const message = event.data;
      if (!message || typeof message !== 'object') return;
      if (message.accepted) {
        clearTimeout(acknowledgeTimer);
        return;
      }
      finish();
      if (message.ok) {
        resolve(message.result);
      } else {
        const code = ERROR_CODES.includes(message.error?.code) ? message.error.code : ErrorCode.SigningFailed;
        reject(new DriveSignError(code, String(message.error?.detail ?? '')));
      }
    };
    const acknowledgeTimer = setTimeout(() => giveUp(extensionMissing()), Math.min(ACKNOWLEDGE_MS, timeoutMs));
    const answerTimer = setTimeout(
      () => giveUp(new DriveSignError(ErrorCode.Timeout, `no answer within ${timeoutMs} ms`)), timeoutMs);
    // "/": delivered only while the window still shows a document of this page's origin.
    win.postMessage({ type: REQUEST_TYPE, command, data }, '/', [relayPort]);
  });
}

/** The versions of the host ("1.01") and of the extension: { host, extension }. */
export async function version({ timeout } = {}) {
  return relayRequest(window, 'version', '', timeout);
}

/** Whether a key drive with a key container is plugged in: { keyDrive: true|false }. */
export async function status({ timeout } = {}) {
  return relayRequest(window, 'status', '', timeout);
}

/**
 * The certificate on the key drive, after the user has typed the password in
 * the extension's window: { name, organization, issuerName, keyType, subject,
 * issuer, serial, algorithm, notBefore, notAfter, notBeforeIso, notAfterIso }.
 */
export async function certificate({ timeout } = {}) {
  const result = await relayRequest(window, 'certificate', '', timeout);
  return certificateFromInfo(result.info);
}

/**
 * Signs the UTF-8 bytes of text after the user has typed the password in the
 * extension's window. Resolves with { text (the text that was signed, whose
 * UTF-8 bytes the signature covers: keep and send exactly these), signature
 * (the detached PKCS#7 SignedData, DER, as a Uint8Array), p7s (the same as
 * the host's upper-case hexadecimal text), certificate (as certificate()
 * gives it) }.
 */
export async function sign(text, { timeout } = {}) {
  if (typeof text !== 'string') throw new TypeError('sign(text) takes a string');
  const result = await relayRequest(window, 'sign', text, timeout);
  return { text, signature: hexToBytes(result.p7s), p7s: result.p7s, certificate: certificateFromInfo(result.info) };
}
