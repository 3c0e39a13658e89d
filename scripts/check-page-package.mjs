// Checks the page library as the npm package that web developers install:
// npm pack of extension/page holds exactly its files, at the extension's
// version; installed into a fresh project it imports by its name with the
// exports its declarations name; and the typed example type-checks against
// it with tsc (the pinned TypeScript of the root package.json).
// Usage: node scripts/check-page-package.mjs; exits 1 with the reasons.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const page = join(root, 'extension', 'page');
const work = mkdtempSync(join(tmpdir(), 'drivesign-page-package-'));

try {
  const [packed] = JSON.parse(execFileSync('npm', ['pack', '--json', '--pack-destination', work], { cwd: page }));
  assert.deepEqual(packed.files.map((file) => file.path).sort(),
    ['README.md', 'drivesign.d.ts', 'drivesign.js', 'package.json'], 'the files of the package');
  const manifest = JSON.parse(readFileSync(join(root, 'extension', 'webextension', 'manifest.json'), 'utf8'));
  assert.equal(packed.version, manifest.version, 'the package has the extension\'s version');

  // A project that installed the package: node_modules/drivesign from the tarball.
  const project = join(work, 'project');
  const installed = join(project, 'node_modules', 'drivesign');
  mkdirSync(installed, { recursive: true });
  execFileSync('tar', ['-xzf', join(work, packed.filename), '-C', installed, '--strip-components=1']);

  // Imported by its name, it exports exactly what its declarations declare.
  const library = await import(pathToFileURL(join(installed, 'drivesign.js')));
  const resolved = execFileSync(process.execPath,
    ['--input-type=module', '-e', 'console.log(import.meta.resolve("drivesign"))'], { cwd: project, encoding: 'utf8' });
  assert.equal(fileURLToPath(resolved.trim()), join(installed, 'drivesign.js'), 'the package name resolves to the library');
  const declarations = readFileSync(join(installed, 'drivesign.d.ts'), 'utf8');
  const declared = [...declarations.matchAll(/^export declare (?:const|function|class) (\w+)/gm)].map((match) => match[1]);
  assert.deepEqual(declared.sort(), Object.keys(library).sort(), 'the declarations name every export and no other');

  // The typed example, type-checked against the installed package.
  cpSync(join(root, 'examples', 'typescript'), project, { recursive: true });
  const tsc = join(root, 'node_modules', 'typescript', 'bin', 'tsc');
  try {
    execFileSync(process.execPath, [tsc, '--noEmit', '-p', project], { encoding: 'utf8' });
  } catch (error) {
    throw new Error(`tsc --noEmit finds faults in the typed example:\n${error.stdout}`);
  }
  console.log(`${packed.filename}: ${packed.files.length} files; imports, declarations and the typed example check`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
