// How large a host request is on the wire, and how large it may be. The host
// reads requests of at most 1023 bytes; the extension checks every request
// against that before it opens a window, keeping room for the password that
// the user types in the window, and the window checks the request with the
// password typed before it sends it.

/** The host reads requests of at most this many bytes. */
export const HOST_REQUEST_LIMIT = 1023;

/** Bytes kept free in every request for the password typed in the extension's window. */
export const PASSWORD_ROOM = 64;

/** The extension numbers its host requests below this, so a req_id takes at most 9 digits. */
export const REQ_ID_LIMIT = 1e9;

// Bytes that one code point takes inside a JSON string as the browsers write
// native messages: Chromium escapes "<", U+2028 and U+2029 as \uXXXX; both
// escape quotes, backslashes and control characters, and write lone
// surrogates as \uXXXX (Firefox) or U+FFFD (Chromium). The larger count wins.
function jsonCharacterBytes(codePoint) {
  if ([0x08, 0x09, 0x0a, 0x0c, 0x0d, 0x22, 0x5c].includes(codePoint)) return 2;
  if (codePoint < 0x20 || codePoint === 0x7f || codePoint === 0x3c) return 6;
  if (codePoint === 0x2028 || codePoint === 0x2029) return 6;
  if (codePoint >= 0xd800 && codePoint <= 0xdfff) return 6;
  if (codePoint < 0x80) return 1;
  if (codePoint < 0x800) return 2;
  if (codePoint < 0x10000) return 3;
  return 4;
}

function jsonStringBytes(text) {
  let bytes = 2;
  for (const character of text) bytes += jsonCharacterBytes(character.codePointAt(0));
  return bytes;
}

/** The most bytes that request (an object of text members) takes on the wire as the browsers write it. */
export function requestBytes(request) {
  const members = Object.entries(request);
  let bytes = 2 + Math.max(members.length - 1, 0); // braces and commas
  for (const [key, value] of members) bytes += jsonStringBytes(key) + 1 + jsonStringBytes(value);
  return bytes;
}

// The most bytes that request takes on the wire with whatever req_id the extension gives it.
function bytesWithAnyReqId(request) {
  return requestBytes({ ...request, req_id: String(REQ_ID_LIMIT - 1) });
}

/**
 * What is wrong with the size of request (a host request with an empty
 * password): null when it fits with the largest req_id and the password's
 * room, otherwise a text for people that says by how much it is over.
 */
export function oversize(request) {
  const bytes = bytesWithAnyReqId(request) + PASSWORD_ROOM;
  if (bytes <= HOST_REQUEST_LIMIT) return null;
  return `${bytes} bytes on the wire with ${PASSWORD_ROOM} kept for the password, at most ${HOST_REQUEST_LIMIT}`;
}

/** Whether request (a host request with the password typed) fits the host's limit with any req_id. */
export function fitsHost(request) {
  return bytesWithAnyReqId(request) <= HOST_REQUEST_LIMIT;
}
