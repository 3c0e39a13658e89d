// The extension's background: the only part that starts the host.

import { createSigningDesk } from './signing_desk.js';

const api = globalThis.browser ?? globalThis.chrome;
const desk = createSigningDesk(api);

api.runtime.onConnect.addListener((port) => desk.onConnect(port));
api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  desk.onMessage(message, sender).then(sendResponse);
  return true;
});
api.windows.onRemoved.addListener((windowId) => desk.onWindowRemoved(windowId));
