// A window for the page library and the relay outside a browser: an event
// target whose postMessage delivers a "message" event, with the ports it
// transfers, and the window as its source, as a browser does; its document
// has been parsed and has a root element with attributes.

class FakeElement {
  #attributes = new Map();

  setAttribute(name, value) { this.#attributes.set(name, String(value)); }

  hasAttribute(name) { return this.#attributes.has(name); }
}

export class FakeWindow extends EventTarget {
  constructor(origin = 'https://shop.example') {
    super();
    this.origin = origin;
    this.document = { readyState: 'complete', documentElement: new FakeElement() };
    this.navigator = { userActivation: { isActive: false } };
    this.performance = { now: () => this.now };
    this.now = 1000; // the page's clock, in ms
    this.posted = [];
  }

  postMessage(data, targetOrigin, transfer = []) {
    this.posted.push({ data, targetOrigin, ports: transfer });
    setTimeout(() => this.deliver(data, this, transfer));
  }

  // A message event from source (another window when it is not this one).
  deliver(data, source, ports = []) {
    const event = new Event('message');
    Object.defineProperties(event, { data: { value: data }, source: { value: source }, ports: { value: ports } });
    this.dispatchEvent(event);
  }

  // A person's click: trusted input events, and the transient activation they give.
  click() {
    this.navigator.userActivation.isActive = true;
    for (const type of ['pointerdown', 'mousedown', 'pointerup']) this.input(type, { pointerType: 'mouse', button: 0 });
  }

  // A trusted input event of type with the members given (key, repeat, pointerType...).
  input(type, members = {}) {
    const event = new Event(type);
    Object.defineProperty(event, 'isTrusted', { value: true });
    for (const [name, value] of Object.entries(members)) Object.defineProperty(event, name, { value });
    this.dispatchEvent(event);
  }
}

export const tick = (ms = 0) => new Promise((resolve) => setTimeout(resolve, ms));

/** Resolves once check() holds; message ports deliver in their own time. Rejects after timeoutMs. */
export async function until(check, timeoutMs = 2000) {
  for (const deadline = Date.now() + timeoutMs; !check();) {
    if (Date.now() > deadline) throw new Error(`still not so after ${timeoutMs} ms: ${check}`);
    await tick(5);
  }
}
