// Waiting helpers shared by the browser drivers.

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls check until it returns a truthy value and resolves with it; rejects with what after timeoutMs. */
export async function waitFor(check, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(100);
  }
}

/** The expression that evaluates expression (awaited) in a page and yields its value as JSON text. */
export function asJson(expression) {
  return `(async () => JSON.stringify(await (${expression})))()`;
}
