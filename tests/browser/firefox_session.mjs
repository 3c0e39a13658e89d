// Headless Firefox ESR with the unpacked extension installed as a temporary
// add-on, driven over WebDriver BiDi (Node's WebSocket; node needs
// --experimental-websocket on version 20). The suite starts the browser
// itself, so that it can end it and everything it started by process id.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { SITE_HOSTS } from './fixture.mjs';
import { endBrowser, hostProcesses, startBrowser } from './processes.mjs';
import { asJson } from './tab_polling.mjs';

const FIREFOX = process.env.DRIVESIGN_FIREFOX ?? '/usr/lib/firefox-esr/firefox-esr';

// Quiet start-up in a fresh profile: no first-run pages, updates or reports.
const PREFERENCES = {
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'browser.aboutwelcome.enabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'toolkit.telemetry.reportingpolicy.firstRun': false,
  'app.update.disabledForTesting': true,
  'extensions.update.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'network.captive-portal-service.enabled': false,
  // The suite's https sites, served on this computer.
  'network.dns.localDomains': Object.values(SITE_HOSTS).join(','),
};

// WebDriver's code points for the keys the suite presses.
const WEBDRIVER_KEYS = {
  Tab: '\uE004', Enter: '\uE007', Escape: '\uE00C', Shift: '\uE008', End: '\uE010', PageDown: '\uE00F',
};

class BidiConnection {
  static async open(url) {
    const socket = new WebSocket(url);
    await new Promise((resolve, reject) => {
      socket.addEventListener('open', resolve, { once: true });
      socket.addEventListener('error', () => reject(new Error(`cannot connect to ${url}`)), { once: true });
    });
    return new BidiConnection(socket);
  }

  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = new Map();
    socket.addEventListener('message', (event) => {
      const message = JSON.parse(event.data);
      if (message.type === 'event') {
        this.listeners.get(message.method)?.(message.params);
        return;
      }
      const waiter = this.waiting.get(message.id);
      if (!waiter) return;
      this.waiting.delete(message.id);
      if (message.type === 'error') waiter.reject(new Error(`${message.error}: ${message.message}`));
      else waiter.resolve(message.result);
    });
  }

  // listener(params) receives the events of method the session subscribed to.
  on(method, listener) {
    this.listeners.set(method, listener);
  }

  send(method, params = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  close() {
    this.socket.close();
  }
}

class FirefoxTab {
  constructor(bidi, context) {
    this.bidi = bidi;
    this.context = context;
  }

  async evaluate(expression) {
    const answer = await this.bidi.send('script.evaluate', {
      expression: asJson(expression), target: { context: this.context }, awaitPromise: true,
    });
    if (answer.type === 'exception') throw new Error(`in the page: ${answer.exceptionDetails.text}`);
    return answer.result.type === 'string' ? JSON.parse(answer.result.value) : undefined;
  }

  async fill(selector, value) {
    await this.evaluate(`(() => {
      const field = document.querySelector(${JSON.stringify(selector)});
      field.focus();
      field.value = ${JSON.stringify(value)};
      field.dispatchEvent(new Event('input', { bubbles: true }));
    })()`);
  }

  // A click as a person's: real input at the element's centre, which gives
  // the page a user activation; for a frame, the centre of the frame's own
  // document, input that the frame's document receives. A click that closes
  // the window (Cancel, Sign) is no failure.
  async click(selector) {
    const { x, y, frameUrl } = await this.evaluate(`(() => {
      const target = document.querySelector(${JSON.stringify(selector)});
      if (!target) throw new Error('no ${selector.replace(/'/g, '')} to click');
      target.scrollIntoView({ block: 'center' });
      const box = target.getBoundingClientRect();
      return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2),
        frameUrl: target instanceof HTMLIFrameElement ? target.src : null };
    })()`);
    if (frameUrl) {
      const [{ children }] = (await this.bidi.send('browsingContext.getTree', { root: this.context, maxDepth: 1 })).contexts;
      const frame = new FirefoxTab(this.bidi, children.find((child) => child.url === frameUrl).context);
      await frame.click('body');
      return;
    }
    await this.bidi.send('input.performActions', {
      context: this.context,
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', x, y }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }],
      }],
    }).catch((error) => {
      if (!/no such frame|discarded|closed/i.test(error.message)) throw error;
    });
  }

  // A key pressed as a person does ("Shift+Tab" with Shift held): real input through WebDriver BiDi.
  async press(key) {
    const values = key.split('+').map((name) => WEBDRIVER_KEYS[name] ?? name);
    await this.keys([...values.map((value) => ({ type: 'keyDown', value })),
      ...values.reverse().map((value) => ({ type: 'keyUp', value }))]);
  }

  // Text typed key by key into the element that has the focus.
  async type(text, { delayMs = 0 } = {}) {
    await this.keys([...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value },
      ...(delayMs ? [{ type: 'pause', duration: delayMs }] : [])]));
  }

  async keys(actions) {
    await this.bidi.send('input.performActions', {
      context: this.context, actions: [{ type: 'key', id: 'keyboard', actions }],
    }).catch((error) => {
      if (!/no such frame|discarded|closed/i.test(error.message)) throw error;
    });
  }

  async close() {
    await this.bidi.send('browsingContext.close', { context: this.context });
  }

  // Brings the tab to the front of its window.
  async activate() {
    await this.bidi.send('browsingContext.activate', { context: this.context });
  }

  async screenshot() {
    const { data } = await this.bidi.send('browsingContext.captureScreenshot', { context: this.context });
    return Buffer.from(data, 'base64');
  }
}

export const firefoxBrowser = {
  name: 'firefox',
  restartsForMedia: true,
  hostNotFound: 'No such native application org.drivesign.host',

  registration() {
    return { install: ['install', '--browser', 'firefox'], uninstall: ['uninstall', '--browser', 'firefox'] };
  },

  // language: the browser's own language ("de", from its language pack), the
  // system's when none is given (the profile keeps the preference otherwise);
  // media: pages shown as in the system's dark mode ({ colorScheme: "dark" })
  // or in forced colours ({ forcedColors: "active" }), which Firefox's
  // WebDriver BiDi cannot emulate in a running browser.
  async start(fixture, extensionFolder, { language, media = {} } = {}) {
    const profile = join(fixture.work, 'firefox-profile');
    mkdirSync(profile, { recursive: true });
    const preferences = {
      ...PREFERENCES, 'intl.locale.requested': language ?? '',
      // 0 dark, 1 light, 2 as the browser's theme
      'layout.css.prefers-color-scheme.content-override': { dark: 0, light: 1 }[media.colorScheme] ?? 2,
      // 2 always the system's colours (forced colours), 0 the page's
      'browser.display.document_color_use': media.forcedColors === 'active' ? 2 : 0,
    };
    writeFileSync(join(profile, 'user.js'), Object.entries(preferences)
      .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`).join(''));
    const { child, match } = await startBrowser(FIREFOX, [
      '--headless', '--no-remote', '--profile', profile, '--remote-debugging-port', '0',
    ], { ...process.env, HOME: fixture.home, MOZ_CRASHREPORTER_DISABLE: '1' }, /WebDriver BiDi listening on (ws:\/\/\S+)/);
    let bidi;
    try {
      bidi = await BidiConnection.open(`${match[1]}/session`);
      await bidi.send('session.new', { capabilities: { alwaysMatch: { acceptInsecureCerts: true } } });
      await bidi.send('webExtension.install', { extensionData: { type: 'path', path: extensionFolder } });
      await bidi.send('session.subscribe', { events: ['log.entryAdded'] });
    } catch (error) {
      bidi?.close();
      await endBrowser(child);
      throw error;
    }

    const topContexts = async () => (await bidi.send('browsingContext.getTree', { maxDepth: 0 })).contexts;
    // The console of each tab that openPage opened, by its context: what the
    // page writes to it, the browser's own messages about it (such as what its
    // Content-Security-Policy refused) and the errors it does not catch.
    const consoles = new Map();
    bidi.on('log.entryAdded', ({ level, text, source }) => consoles.get(source.context)?.push({ level, text }));
    return {
      // A tab that keeps its console in consoleMessages ({ level, text }) from its first load on.
      async openPage(url) {
        const { context } = await bidi.send('browsingContext.create', { type: 'tab' });
        const tab = new FirefoxTab(bidi, context);
        tab.consoleMessages = [];
        consoles.set(context, tab.consoleMessages);
        await bidi.send('browsingContext.navigate', { context, url, wait: 'complete' });
        return tab;
      },
      async extensionWindows() {
        return (await topContexts())
          .filter((context) => /^moz-extension:\/\/[^/]+\/confirm\.html/.test(context.url))
          .map((context) => new FirefoxTab(bidi, context.context));
      },
      async moveFocus(from, to) {
        await bidi.send('browsingContext.activate', { context: to.context });
      },
      hostProcesses: () => hostProcesses(child),
      async close() {
        await bidi.send('session.end').catch(() => {});
        bidi.close();
        return endBrowser(child);
      },
    };
  },
};
