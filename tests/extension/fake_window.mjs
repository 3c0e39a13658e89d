// A window for the page library and the relay outside a browser: an event
// target whose postMessage delivers a "message" event with the window as
// its source, as a browser does.

export class FakeWindow extends EventTarget {
  constructor() {
    super();
    this.posted = [];
  }

  postMessage(data) {
    this.posted.push(data);
    setTimeout(() => this.deliver(data, this));
  }

  // A message event from source (another window when it is not this one).
  deliver(data, source) {
    const event = new Event('message');
    Object.defineProperties(event, { data: { value: data }, source: { value: source } });
    this.dispatchEvent(event);
  }
}

export const tick = (ms = 0) => new Promise((resolve) => setTimeout(resolve, ms));
