// Starting a browser as a child process and ending it, and every process it
// started, by process id.

import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';

// Parent, command name and state of every process, from /proc.
function processTable() {
  const table = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const [state, parent] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      table.push({ pid: Number(entry), parent: Number(parent), name, state });
    } catch {
      // The process ended while the table was read.
    }
  }
  return table;
}

/** The processes below pid (children, grandchildren...), with their names. */
export function descendants(pid) {
  const table = processTable();
  const found = [];
  let generation = [pid];
  while (generation.length > 0) {
    const next = table.filter((process) => generation.includes(process.parent));
    found.push(...next);
    generation = next.map((process) => process.pid);
  }
  return found;
}

/**
 * How many drivesign-host processes the browser child runs now. A host that
 * has answered and exited but is not yet reaped (a zombie) runs no more.
 */
export function hostProcesses(child) {
  return descendants(child.pid).filter((process) => process.name === 'drivesign-host' && process.state !== 'Z').length;
}

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Starts program and resolves when a line of its standard error matches
 * pattern, with { child, match, output }. Rejects with the browser's own
 * output when it exits first or after timeoutMs.
 */
export function startBrowser(program, args, environment, pattern, timeoutMs = 60000) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env: environment, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    const fail = (why) => {
      clearTimeout(timer);
      if (child.exitCode === null) child.kill('SIGKILL');
      reject(new Error(`${program} did not start (${why}); its output:\n${output}`));
    };
    const timer = setTimeout(() => fail(`no "${pattern}" within ${timeoutMs} ms`), timeoutMs);
    const collect = (chunk) => {
      output += chunk;
      const match = pattern.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve({ child, match, output: () => output });
      }
    };
    child.stdout.setEncoding('utf8').on('data', collect);
    child.stderr.setEncoding('utf8').on('data', collect);
    child.on('error', (error) => fail(error.message));
    child.on('exit', (code, signal) => fail(`exited with ${signal ?? code}`));
  });
}

/**
 * Ends the browser child and every process it started, each by its pid:
 * SIGTERM, then SIGKILL for what still runs after graceMs. Resolves with the
 * drivesign-host processes that were still running (a host must exit after
 * its one reply).
 */
export async function endBrowser(child, graceMs = 5000) {
  const started = descendants(child.pid);
  const hostsLeft = started.filter((process) => process.name === 'drivesign-host');
  const everyPid = [...started.map((process) => process.pid), child.pid];
  for (const pid of [child.pid, ...started.map((process) => process.pid)]) {
    try { process.kill(pid, 'SIGTERM'); } catch { /* already gone */ }
  }
  for (let waited = 0; waited < graceMs && everyPid.some(isRunning); waited += 100) await sleep(100);
  for (const pid of everyPid.filter(isRunning)) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
  }
  return hostsLeft;
}
