// One end of an extension runtime.Port (runtime.connect, runtime.onConnect)
// outside a browser: what this end posts is kept in posted; receive() and
// drop() are what the other end does to it.

export class FakeRuntimePort {
  constructor(name, sender) {
    this.name = name;
    this.sender = sender;
    this.posted = [];
    this.disconnected = false;
    this.error = undefined;
    const listeners = () => {
      const list = [];
      return { list, addListener: (listener) => list.push(listener) };
    };
    this.onMessage = listeners();
    this.onDisconnect = listeners();
  }

  postMessage(message) {
    if (this.disconnected) throw new Error('Attempting to use a disconnected port object');
    this.posted.push(JSON.parse(JSON.stringify(message))); // a copy, as the browsers send it
  }

  disconnect() {
    this.disconnected = true;
  }

  // A message from the other end.
  receive(message) {
    for (const listener of this.onMessage.list) listener(message, this);
  }

  // The other end went away (its page closed, its extension context ended), with error when given.
  drop(error) {
    this.disconnected = true;
    this.error = error;
    for (const listener of this.onDisconnect.list) listener(this);
  }
}
