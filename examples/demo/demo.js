// The demo page: signs a text with drivesign.js, shows the certificate and
// the signature, and saves the signature as a .p7s file.

import { certificate, sign, status, version, SETUP_URL } from '../../extension/page/drivesign.js';

const element = (id) => document.getElementById(id);
let lastSignature = null;
let working = false;

// Shows text in the message line, which screen readers announce (role
// "status"), with the setup address as a link; code marks it as an error.
function say(text, code) {
  const parts = text.split(SETUP_URL).flatMap((part, index) => {
    if (index === 0) return [part];
    const link = document.createElement('a');
    link.href = SETUP_URL;
    link.textContent = SETUP_URL;
    return [link, part];
  });
  element('message').replaceChildren(...parts);
  if (code) element('message').dataset.code = code;
  else delete element('message').dataset.code;
}

// "Zoë Tester (ACME)": the signer's name and organisation as people read them.
function signerText(fields) {
  const name = fields.name ?? fields.subject;
  return fields.organization ? `${name} (${fields.organization})` : name;
}

function showCertificate(fields) {
  const rows = [
    ['Name', fields.name ?? fields.subject], ['Organization', fields.organization],
    ['Issued by', fields.issuerName ?? fields.issuer], ['Serial number', fields.serial],
    ['Key type', fields.keyType ?? fields.algorithm],
    ['Valid from', `${fields.notBefore} UTC`], ['Valid until', `${fields.notAfter} UTC`],
  ];
  element('certificate-fields').replaceChildren(...rows.filter(([, value]) => value).flatMap(([name, value]) => {
    const term = document.createElement('dt');
    term.textContent = name;
    const detail = document.createElement('dd');
    detail.textContent = value;
    return [term, detail];
  }));
  element('certificate-view').hidden = false;
}

// Takes the previous result off the page, so that only the current one can be saved.
function clearResult() {
  lastSignature = null;
  element('p7s').value = '';
  element('signature-view').hidden = true;
  element('certificate-fields').replaceChildren();
  element('certificate-view').hidden = true;
}

// Runs action with the previous result cleared, showing its error if it
// fails; the user's own Cancel is no error. Meanwhile the buttons say that
// they are unavailable (aria-disabled) and do nothing, but stay focusable, so
// that the focus stays on the button that acted.
async function run(action) {
  if (working) return;
  working = true;
  const buttons = document.querySelectorAll('button');
  buttons.forEach((button) => button.setAttribute('aria-disabled', 'true'));
  clearResult();
  try {
    await action();
  } catch (error) {
    if (error.code === 'user_cancelled') say(error.message);
    else say(error.message, error.code ?? 'error');
  } finally {
    working = false;
    buttons.forEach((button) => button.removeAttribute('aria-disabled'));
  }
}

element('sign').addEventListener('click', () => run(async () => {
  say('Waiting for the password in the drivesign window…');
  const result = await sign(element('text').value);
  lastSignature = result.signature;
  element('p7s').value = result.p7s;
  element('signature-size').textContent = `${result.signature.length} bytes`;
  element('signature-view').hidden = false;
  showCertificate(result.certificate);
  say(`Signed by ${signerText(result.certificate)}.`);
}));

element('certificate').addEventListener('click', () => run(async () => {
  say('Waiting for the password in the drivesign window…');
  showCertificate(await certificate());
  say('The certificate on your key drive:');
}));

element('status').addEventListener('click', () => run(async () => {
  const { keyDrive } = await status();
  say(keyDrive ? 'Your key drive is plugged in.' : 'No key drive is plugged in.');
}));

element('save').addEventListener('click', () => {
  if (working || !lastSignature) return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([lastSignature], { type: 'application/pkcs7-signature' }));
  link.download = 'signature.p7s';
  link.click();
  URL.revokeObjectURL(link.href);
});

version().then(
  (versions) => { element('versions').textContent = `drivesign host ${versions.host}, extension ${versions.extension}`; },
  (error) => say(error.message, error.code),
);
