// Which pages the extension serves, and how its window names them.
//
// Served: documents of https: pages, and of http: pages on this computer
// (localhost, 127.0.0.1, [::1]) for development. Refused: sandboxed documents
// (an opaque origin, "null"), file:, data:, blob: and anything else.

const LOCAL_HOSTS = ['localhost', '127.0.0.1', '[::1]'];

// Public suffixes of more than one label that the window knows, so that
// "bank.co.uk" is named as itself and not as "co.uk". Browsers give
// extensions no access to their public suffix list, and this short list
// holds only common country second levels and shared hosting domains: under
// any other suffix of two labels the name shown is one label too short
// ("co.at" for "shop.co.at"), a name too broad to tell such sites apart,
// which only the full origin shown beside it then does.
const MULTI_LABEL_SUFFIXES = new Set([
  'co.uk', 'org.uk', 'ac.uk', 'gov.uk', 'ltd.uk', 'plc.uk', 'me.uk', 'net.uk',
  'com.au', 'net.au', 'org.au', 'edu.au', 'gov.au',
  'co.nz', 'org.nz', 'govt.nz', 'co.za', 'org.za', 'gov.za',
  'co.jp', 'ne.jp', 'or.jp', 'ac.jp', 'go.jp', 'co.kr', 'or.kr', 'go.kr',
  'com.br', 'gov.br', 'org.br', 'com.cn', 'gov.cn', 'org.cn', 'com.tw', 'gov.tw',
  'co.in', 'gov.in', 'org.in', 'com.mx', 'gob.mx', 'com.tr', 'gov.tr', 'com.ar', 'gob.ar',
  'co.il', 'gov.il', 'com.sg', 'gov.sg', 'com.hk', 'gov.hk', 'com.ua', 'gov.ua', 'com.pl', 'gov.pl',
  'github.io', 'gitlab.io', 'netlify.app', 'vercel.app', 'pages.dev', 'workers.dev', 'web.app',
  'firebaseapp.com', 'herokuapp.com', 'azurewebsites.net', 'cloudfront.net', 'appspot.com',
  'blogspot.com', 'fly.dev', 'onrender.com',
]);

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
 * The part of origin's host name that one owner registers ("bank.example" for
 * https://www.bank.example, "shop.co.uk" for https://shop.co.uk:8443), shown
 * big in the window so that "bank.example.evil.test" cannot pass for
 * "bank.example"; IP addresses and one-label names are given whole.
 */
export function registrableDomain(origin) {
  const { hostname } = new URL(origin);
  if (isIpAddress(hostname)) return hostname;
  const labels = hostname.replace(/\.$/, '').split('.');
  const suffixLabels = MULTI_LABEL_SUFFIXES.has(labels.slice(-2).join('.')) ? 2 : 1;
  return labels.slice(-(suffixLabels + 1)).join('.');
}
