// Which pages the extension serves, and how its window names them.
//
// Served: documents of https: pages, and of http: pages on this computer
// (localhost, 127.0.0.1, [::1]) for development. Refused: sandboxed documents
// (an opaque origin, "null"), file:, data:, blob: and anything else.

// The public suffix list (publicsuffix.org), as the pinned tldts package
// (package.json) carries it: tldts.min.js is its dist/index.esm.min.js, and a
// unit test holds the two the same.
import { getDomain } from './tldts.min.js';

const LOCAL_HOSTS = ['localhost', '127.0.0.1', '[::1]'];

const isIpAddress = (hostname) => hostname.startsWith('[') || /^\d+\.\d+\.\d+\.\d+$/.test(hostname);

/**
 * The origin of the document behind a runtime sender, when the extension
 * serves it; null otherwise. documentOrigin is the origin the document itself
 * reports (window.origin, "null" when sandboxed): every browser's word on it
 * must agree, since a sandboxed document keeps the URL of its site.
 */
export function servedOrigin(sender, documentOrigin) {
  let url;
  try {
    url = new URL(sender?.url);
  } catch {
    return null;
  }
  const served = url.protocol === 'https:' || (url.protocol === 'http:' && LOCAL_HOSTS.includes(url.hostname));
  const origin = sender.origin ?? url.origin;
  if (!served || origin !== url.origin || documentOrigin !== origin) return null;
  return origin;
}

/**
 * The part of origin's host name that one owner registers, by the public
 * suffix list with its private domains ("bank.example" for
 * https://www.bank.example, "shop.co.uk" for https://shop.co.uk:8443,
 * "mybucket.s3.amazonaws.com" for that bucket's site), shown big in the
 * window so that "bank.example.evil.test" cannot pass for "bank.example", nor
 * one customer of a hosting company for another or for the company; IP
 * addresses, one-label names and names that are a public suffix themselves
 * are given whole.
 */
export function registrableDomain(origin) {
  const hostname = new URL(origin).hostname.replace(/\.$/, '');
  if (isIpAddress(hostname)) return hostname;
  return getDomain(hostname, { allowPrivateDomains: true, extractHostname: false }) ?? hostname;
}
