// The host's side of the extension: the requests it sends to drivesign-host
// and what the host's replies, or the browser's failure to start the host,
// mean to the page.

export const HOST_NAME = 'org.drivesign.host';

// The host command behind each page command.
const HOST_COMMANDS = { version: 'version', status: 'state', certificate: 'info', sign: 'sign' };

// Page error codes for the host's result codes. "err_no_pass" is not here:
// the extension's window asks for the password again. "err_no_struct" can
// only mean a request over the host's size limit, since the extension sends
// nothing else malformed (the password adds to the text's length).
const PAGE_CODES = {
  err_no_storage: 'no_key_drive',
  err_no_after_crt: 'certificate_expired',
  err_no_crt: 'no_certificate',
  'Error load certificate': 'no_certificate',
  err_no_sign: 'signing_failed',
  err_no_struct: 'request_too_large',
};

const INFO_MEMBERS = ['algoritm', 'issuer', 'notafter', 'notbefore', 'serial', 'subj'];

/** Whether command is one of the page's commands (version, status, certificate, sign). */
export function isPageCommand(command) {
  return typeof command === 'string' && Object.hasOwn(HOST_COMMANDS, command);
}

/** Whether the page command needs the password, and so the extension's window. */
export function needsPassword(command) {
  return command === 'certificate' || command === 'sign';
}

/** The request for the host that carries out a page command. */
export function hostRequest(command, reqId, password = '', data = '') {
  return { command: HOST_COMMANDS[command], req_id: reqId, password, data };
}

/** Whether the host refused the password (the window then asks again). */
export function isWrongPassword(reply) {
  return reply?.code === 'err_no_pass';
}

/** The certificate members of a successful "info" reply; null for any other reply. */
export function infoMembers(reply) {
  if (!reply || typeof reply !== 'object' || !INFO_MEMBERS.every((key) => typeof reply[key] === 'string')) return null;
  return Object.fromEntries(INFO_MEMBERS.map((key) => [key, reply[key]]));
}

/** The page's error for a host reply that is no success. */
export function replyError(reply) {
  const code = reply?.code;
  return { code: PAGE_CODES[code] ?? 'signing_failed', detail: `the host answered "${code ?? 'no code'}"` };
}

/**
 * The page's error for a failed runtime.sendNativeMessage. The browsers say
 * "Specified native messaging host not found." (Chromium) and "No such native
 * application org.drivesign.host" (Firefox) for a host that is missing or
 * not registered for this extension; every such failure means the page
 * cannot reach the host.
 */
export function nativeMessagingError(error) {
  return { code: 'host_not_found', detail: String(error?.message ?? error) };
}
