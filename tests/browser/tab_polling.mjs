// Waiting helpers shared by the browser drivers.

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Polls check until it returns a truthy value and resolves with it; rejects
 * with what after timeoutMs. A check that throws counts as not yet (a page
 * that is still loading cannot be evaluated in); the last error is reported.
 */
export async function waitFor(check, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let lastError = null;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${lastError ? ` (${lastError.message})` : ''}`);
    }
    await sleep(100);
  }
}

/** The expression that evaluates expression (awaited) in a page and yields its value as JSON text. */
export function asJson(expression) {
  return `(async () => JSON.stringify(await (${expression})))()`;
}
