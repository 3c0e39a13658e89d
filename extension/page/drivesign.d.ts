// Types of drivesign.js, the page library of the drivesign browser extension.

/** The stable error codes of DriveSignError by name; the values are the strings `error.code` holds. */
export declare const ErrorCode: Readonly<{
  HostNotFound: 'host_not_found';
  NoKeyDrive: 'no_key_drive';
  UserCancelled: 'user_cancelled';
  CertificateExpired: 'certificate_expired';
  NoCertificate: 'no_certificate';
  SigningFailed: 'signing_failed';
  RequestTooLarge: 'request_too_large';
  Timeout: 'timeout';
  Busy: 'busy';
  NoUserAction: 'no_user_action';
  OriginNotAllowed: 'origin_not_allowed';
  BadRequest: 'bad_request';
}>;

/** One of the stable error codes: `'no_user_action'`, `'user_cancelled'`... */
export type ErrorCode = (typeof ErrorCode)[keyof typeof ErrorCode];

/** The stable error codes of DriveSignError: the values of ErrorCode. */
export declare const ERROR_CODES: readonly ErrorCode[];

/** Where people learn how to set drivesign up. */
export declare const SETUP_URL: 'https://drivesign.org/start';

/** A language's messages for people, under the keys `error_<code>` and `error_extension_missing`. */
export type ErrorMessages = Readonly<Record<`error_${ErrorCode}` | 'error_extension_missing', string>>;

/** The messages of DriveSignError.message, one table per language ("$URL$" stands for SETUP_URL). */
export declare const ERROR_MESSAGES: Readonly<{ en: ErrorMessages; de: ErrorMessages }>;

/** The one error type of the calls. */
export declare class DriveSignError extends Error {
  constructor(code: ErrorCode, detail?: string, situation?: ErrorCode | 'extension_missing');
  readonly name: 'DriveSignError';
  /** Stable: decide by this. */
  code: ErrorCode;
  /** What happened and what to do, for the person at the page, in the page's language. */
  message: string;
  /** The technical text for developers and logs, in English; "" when there is nothing to add. */
  detail: string;
}

/** The type of the message that carries each request to the extension. */
export declare const REQUEST_TYPE: 'drivesign:request';

/** The attribute the extension puts on the page's root element. */
export declare const EXTENSION_MARKER: 'data-drivesign-extension';

/** Whether the extension serves the page: certain once the document has been parsed. */
export declare function extensionPresent(win?: Window): boolean;

/** The calls' default time limits in milliseconds. */
export declare const DEFAULT_TIMEOUTS: Readonly<{ version: 15000; status: 15000; certificate: 300000; sign: 300000 }>;

/** The options every call takes. */
export interface CallOptions {
  /** Milliseconds to wait for the answer (DEFAULT_TIMEOUTS otherwise). */
  timeout?: number;
}

/** The certificate on the key drive. */
export interface Certificate {
  /** The subject's common name as plain text ("Zoë Tester"). */
  name: string | null;
  /** The subject's organisation as plain text. */
  organization: string | null;
  /** The issuer's common name as plain text. */
  issuerName: string | null;
  keyType: 'RSA' | 'EC' | null;
  /** The host's raw subject, OpenSSL's one-line form ("/CN=Zo\xC3\xAB Tester/O=ACME"). */
  subject: string;
  /** The host's raw issuer, in the same form. */
  issuer: string;
  /** Upper-case hexadecimal. */
  serial: string;
  /** "rsaEncryption", "id-ecPublicKey"... */
  algorithm: string;
  /** The host's UTC date, "31.08.2021 17:33". */
  notBefore: string;
  notAfter: string;
  /** The same as ISO 8601 UTC, "2021-08-31T17:33:00Z"; null when unreadable. */
  notBeforeIso: string | null;
  notAfterIso: string | null;
}

/** What sign() resolves with. */
export interface SignResult {
  /** The text that was signed: the signature covers exactly its UTF-8 bytes. */
  text: string;
  /** The detached PKCS#7 (CMS) SignedData, DER. */
  signature: Uint8Array;
  /** The same as upper-case hexadecimal text. */
  p7s: string;
  /** The signer's certificate. */
  certificate: Certificate;
}

/** The versions of the host ("1.01") and of the extension ("1.0.0"). */
export declare function version(options?: CallOptions): Promise<{ host: string; extension: string }>;

/** Whether a key drive with a key container is plugged in. */
export declare function status(options?: CallOptions): Promise<{ keyDrive: boolean }>;

/** The certificate on the key drive, after the user has typed the password in the extension's window. */
export declare function certificate(options?: CallOptions): Promise<Certificate>;

/** Signs the UTF-8 bytes of text after the user has typed the password in the extension's window. */
export declare function sign(text: string, options?: CallOptions): Promise<SignResult>;

/** The relay path of every call, for callers that build their own. */
export declare function relayRequest(
  win: Window, command: 'version' | 'status' | 'certificate' | 'sign', data: string, timeout?: number,
): Promise<unknown>;

/** The host's "info" reply as the fields of certificate(). */
export declare function certificateFromInfo(info: {
  subj: string; issuer: string; serial: string; algoritm: string; notbefore: string; notafter: string;
}): Certificate;

/** The entries of a name in the host's one-line form, values as plain text. */
export declare function nameEntries(oneLine: string): { type: string; value: string }[];

/** "31.08.2021 17:33" as "2021-08-31T17:33:00Z"; null when unreadable. */
export declare function isoDate(hostDate: string): string | null;

/** The bytes of hexadecimal text; throws a TypeError for anything else. */
export declare function hexToBytes(hex: string): Uint8Array;
