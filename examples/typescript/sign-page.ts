// A page that signs with drivesign, in TypeScript: the text typed into a
// <textarea id="text"> is signed when the button <button id="sign"> is
// clicked, and sent to the server as JSON with its signature.
import { DriveSignError, ErrorCode, extensionPresent, sign, type SignResult } from 'drivesign';

function base64(bytes: Uint8Array): string {
  return btoa(String.fromCharCode(...bytes));
}

async function signAndSend(text: string): Promise<string> {
  let result: SignResult;
  try {
    result = await sign(text, { timeout: 120_000 });
  } catch (error) {
    if (!(error instanceof DriveSignError)) throw error;
    // The message is for the person at the page; decide by the code.
    if (error.code === ErrorCode.UserCancelled) return 'Nothing was signed.';
    return error.message;
  }
  // JSON keeps the text's line ends as they were signed; a form would send CR LF.
  const response = await fetch('/contracts', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ text: result.text, signature: base64(result.signature) }),
  });
  const signer = result.certificate.name ?? result.certificate.subject;
  return response.ok ? `Signed by ${signer}.` : `The server refused the signature (${response.status}).`;
}

const textBox = document.querySelector<HTMLTextAreaElement>('#text');
const button = document.querySelector<HTMLButtonElement>('#sign');
const status = document.querySelector<HTMLElement>('#status');
if (textBox && button && status) {
  if (!extensionPresent()) status.textContent = 'Install drivesign to sign here.';
  button.addEventListener('click', async () => {
    status.textContent = await signAndSend(textBox.value);
  });
}

// What the declarations refuse (checked by tsc, never run).
export function refusedByTheTypes(): void {
  // @ts-expect-error sign takes the text as a string
  void sign(new TextEncoder().encode('Pay 100 EUR'));
  // @ts-expect-error a code that does not exist
  const unknown: ErrorCode = 'no_such_code';
  // @ts-expect-error the timeout is a number of milliseconds
  void sign('Pay 100 EUR', { timeout: '2 minutes' });
  void unknown;
}
