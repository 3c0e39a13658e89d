// A page of a site with a strict Content-Security-Policy using the page
// library as such a site would: from a module of its own origin, writing only
// text into the document. It detects drivesign as it loads; its buttons read
// the certificate and sign. What each call gave is kept in window.answers for
// the suite.
import { certificate, extensionPresent, sign, status, version } from '/extension/page/drivesign.js';

const element = (id) => document.getElementById(id);
window.answers = {};

// Runs call, shows its outcome in the element of id (describe says how) and keeps it under id.
async function answer(id, call, describe) {
  try {
    const result = await call();
    window.answers[id] = { ok: true, result };
    element(id).textContent = describe(result);
  } catch (error) {
    window.answers[id] = { ok: false, code: error.code, message: error.message };
    element(id).textContent = error.message;
  }
}

answer('detected', async () => ({ present: extensionPresent(), ...await version(), ...await status() }),
  ({ host, keyDrive }) => `drivesign ${host} is here${keyDrive ? ', with a key drive' : ''}.`);

element('read-certificate').addEventListener('click', () => answer('certificate', () => certificate(),
  ({ name, organization }) => `Signs as ${name} (${organization}).`));

element('sign').addEventListener('click', () => answer('signed', async () => {
  const { text, p7s, certificate: signer } = await sign(element('text').value);
  return { text, p7s, name: signer.name };
}, ({ name }) => `Signed by ${name}.`));
