// The extension's window: shows which site asks to sign what (or to read the
// certificate), takes the password and hands it to the background. A wrong
// password keeps the window open for another try; "Cancel" or closing the
// window cancels the request.

const api = globalThis.browser ?? globalThis.chrome;
const request = new URLSearchParams(location.search).get('request');
const KEEP_ALIVE_MS = 10000; // keeps the background awake while the user types

const element = (id) => document.getElementById(id);

function send(kind, extra = {}) {
  return api.runtime.sendMessage({ kind, request, ...extra });
}

function showGone() {
  element('title').textContent = 'This request has ended';
  element('asker').textContent = 'The page no longer waits for an answer. You can close this window.';
  element('signing').hidden = true;
  element('form').hidden = true;
}

function setBusy(busy, label) {
  for (const id of ['password', 'cancel', 'confirm']) element(id).disabled = busy;
  element('message').textContent = busy ? label : '';
  element('message').classList.toggle('quiet', busy);
}

async function start() {
  const details = await send('window-details');
  if (!details || details.gone) {
    showGone();
    return;
  }
  const signing = details.command === 'sign';
  element('title').textContent = signing ? 'Sign a text' : 'Read your certificate';
  // The registrable domain stands out; the full origin beside it tells its sites apart.
  const site = document.createElement('strong');
  site.textContent = details.site;
  element('asker').replaceChildren(site, ` (${details.origin})`, signing
    ? ' asks you to sign this text with the key on your USB key drive:'
    : ' asks to read the certificate on your USB key drive (its owner, issuer and validity).');
  if (signing) {
    element('text').textContent = details.data;
    const bytes = new TextEncoder().encode(details.data).length;
    element('size').textContent = `${bytes} ${bytes === 1 ? 'byte' : 'bytes'} (UTF-8) will be signed.`;
    element('signing').hidden = false;
  }
  element('confirm').textContent = signing ? 'Sign' : 'Allow';
  element('form').hidden = false;
  element('password').focus();

  element('cancel').addEventListener('click', () => send('window-cancel').finally(() => window.close()));
  element('form').addEventListener('submit', async (event) => {
    event.preventDefault();
    setBusy(true, signing ? 'Signing…' : 'Reading the certificate…');
    const answer = await send('window-submit', { password: element('password').value });
    if (answer?.wrongPassword) {
      setBusy(false);
      element('password').value = '';
      element('message').textContent = 'Wrong password. Try again.';
      element('password').focus();
      return;
    }
    window.close();
  });
  setInterval(() => send('window-alive'), KEEP_ALIVE_MS);
}

// The background says so when the page of this window's request has gone; it then closes the window.
api.runtime.onMessage.addListener((message) => {
  if (message?.kind === 'request-ended' && message.request === request) showGone();
});

start();
