// Headless Chromium with the unpacked extension, driven with playwright-core
// over the DevTools protocol. The suite starts the browser itself, so that
// it can end it and everything it started by process id.

import { chromium } from 'playwright-core';
import { join } from 'node:path';

import { SITE_HOSTS, chromiumExtensionId } from './fixture.mjs';
import { endBrowser, hostProcesses, startBrowser } from './processes.mjs';
import { asJson, waitFor } from './tab_polling.mjs';

const CHROMIUM = process.env.DRIVESIGN_CHROMIUM ?? '/usr/lib/chromium/chromium';
const EXTENSION_ID = chromiumExtensionId();
const WINDOW_URL = `chrome-extension://${EXTENSION_ID}/confirm.html`;

class ChromiumTab {
  constructor(page) {
    this.page = page;
    this.devtools = null;
  }

  // Page code runs as the page's own script would, with no user gesture:
  // DevTools' Runtime.evaluate with userGesture false (playwright's
  // page.evaluate gives the page a transient activation each time, which
  // would hide a call made without a person's click). Only click, press and
  // fill act as the user.
  async evaluate(expression) {
    this.devtools ??= await this.page.context().newCDPSession(this.page);
    const { result, exceptionDetails } = await this.devtools.send('Runtime.evaluate', {
      expression: asJson(expression), awaitPromise: true, returnByValue: true, userGesture: false,
    });
    if (exceptionDetails) {
      throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    }
    return typeof result.value === 'string' ? JSON.parse(result.value) : undefined;
  }

  // Keeps, from now on, what the page writes to its console, the browser's
  // own messages about it (such as what its Content-Security-Policy refused)
  // and the errors it does not catch, in consoleMessages: { level, text }.
  watchConsole() {
    this.consoleMessages = [];
    this.page.on('console', (message) => this.consoleMessages.push({ level: message.type(), text: message.text() }));
    this.page.on('pageerror', (error) => this.consoleMessages.push({ level: 'error', text: error.message }));
  }

  async fill(selector, value) {
    await this.page.fill(selector, value);
  }

  // A click may close the window (Cancel, Sign): a page closed by it is no failure.
  async click(selector) {
    await this.page.click(selector, { noWaitAfter: true }).catch((error) => {
      if (!this.page.isClosed() && !/closed/.test(error.message)) throw error;
    });
  }

  // A key pressed as a person does (Escape, Enter, Tab, Shift+Tab, End, PageDown); it may close the window.
  async press(key) {
    await this.page.keyboard.press(key).catch((error) => {
      if (!this.page.isClosed() && !/closed/.test(error.message)) throw error;
    });
  }

  // Text typed key by key into the element that has the focus.
  async type(text, { delayMs = 0 } = {}) {
    await this.page.keyboard.type(text, { delay: delayMs });
  }

  // Shows the page as in the system's dark mode (colorScheme "dark") or in
  // forced colours (forcedColors "active"); null gives back the system's.
  async emulateMedia({ colorScheme = null, forcedColors = null }) {
    await this.page.emulateMedia({ colorScheme, forcedColors });
  }

  // The page's accessibility tree as the browser exposes it to screen readers,
  // one node a line: role, name, description and states, indented by depth.
  async accessibilityTree() {
    const devtools = await this.page.context().newCDPSession(this.page);
    try {
      const { nodes } = await devtools.send('Accessibility.getFullAXTree');
      const byId = new Map(nodes.map((node) => [node.nodeId, node]));
      const lines = [];
      const show = (node, depth) => {
        const shown = !node.ignored;
        if (shown) {
          const value = (field) => node[field]?.value;
          const states = (node.properties ?? []).filter((property) => property.value?.value === true)
            .map((property) => property.name);
          lines.push(`${'  '.repeat(depth)}${value('role')}${value('name') ? ` "${value('name')}"` : ''}`
            + `${value('description') ? ` description="${value('description')}"` : ''}${states.length ? ` [${states.join(', ')}]` : ''}`);
        }
        for (const child of node.childIds ?? []) show(byId.get(child), depth + (shown ? 1 : 0));
      };
      show(nodes[0], 0);
      return lines.join('\n');
    } finally {
      await devtools.detach();
    }
  }

  async close() {
    await this.page.close();
  }

  // Brings the tab to the front of its window.
  async activate() {
    await this.page.bringToFront();
  }

  // The whole window as the browser paints it: DevTools' own capture, which
  // unlike playwright's also holds for a page that the browser zooms.
  async screenshot() {
    const devtools = await this.page.context().newCDPSession(this.page);
    try {
      const { data } = await devtools.send('Page.captureScreenshot', { format: 'png' });
      return Buffer.from(data, 'base64');
    } finally {
      await devtools.detach();
    }
  }

  isClosed() {
    return this.page.isClosed();
  }
}

export const chromiumBrowser = {
  name: 'chromium',
  restartsForMedia: false,
  hostNotFound: 'Specified native messaging host not found.',

  profileFolder: (fixture) => join(fixture.work, 'chromium-profile'),

  registration(fixture) {
    const folder = this.profileFolder(fixture);
    return {
      install: ['install', '--browser', 'chromium', '--user-data-dir', folder],
      uninstall: ['uninstall', '--browser', 'chromium', '--user-data-dir', folder],
    };
  },

  // language: the browser's own language ("de"), the system's when none is given.
  async start(fixture, extensionFolder, { language } = {}) {
    const { child, match } = await startBrowser(CHROMIUM, [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${this.profileFolder(fixture)}`,
      `--load-extension=${extensionFolder}`, `--disable-extensions-except=${extensionFolder}`,
      '--remote-debugging-port=0', '--ignore-certificate-errors',
      `--host-resolver-rules=${Object.values(SITE_HOSTS).map((host) => `MAP ${host} 127.0.0.1`).join(', ')}`, ...(language ? [`--lang=${language}`, `--accept-lang=${language}`] : []), 'about:blank',
    ], { ...process.env, HOME: fixture.home, ...(language && { LANGUAGE: language }) }, /DevTools listening on (ws:\/\/\S+)/);
    const browser = await chromium.connectOverCDP(match[1]);
    const context = browser.contexts()[0];
    // The extension's service worker answers the page only once it runs.
    await waitFor(() => context.serviceWorkers().some((worker) => worker.url().includes(EXTENSION_ID)) ||
      context.waitForEvent('serviceworker', { timeout: 1000 }).then(() => true, () => false),
    'the extension\'s service worker', 30000);

    return {
      // A tab that keeps its console (watchConsole) from its first load on.
      async openPage(url) {
        const tab = new ChromiumTab(await context.newPage());
        tab.watchConsole();
        await tab.page.goto(url);
        return tab;
      },
      extensionWindows() {
        return context.pages().filter((page) => page.url().startsWith(WINDOW_URL)).map((page) => new ChromiumTab(page));
      },
      // Playwright keeps every page it drives focused, so the windows learn of
      // the focus moving through the events that a real move fires.
      hostProcesses: () => hostProcesses(child),
      async moveFocus(from, to) {
        await from.evaluate("dispatchEvent(new FocusEvent('blur'))");
        await to.evaluate("dispatchEvent(new FocusEvent('focus'))");
      },
      async close() {
        await browser.close().catch(() => {});
        return endBrowser(child);
      },
    };
  },
};
