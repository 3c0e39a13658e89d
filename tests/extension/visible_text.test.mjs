// How the window shows a text to be signed, and which texts the background
// refuses: every character that would show nothing, or would change how the
// text around it shows, appears as a marker.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { charactersToMeasure, mixesDirections, textPieces, unsignableText } from '../../extension/webextension/visible_text.js';

// The text as the English window shows it.
const shown = (text, inkless) => textPieces(text, inkless).map((piece) => {
  if (piece.kind !== 'blank_lines') return piece.shown;
  return piece.hidden.length === 0 ? `[${piece.count} blank lines]`
    : `[${piece.count} blank lines holding ${piece.hidden.join(' ')}]`;
}).join('');
const kinds = (text) => textPieces(text).map((piece) => piece.kind);

test('hidden characters are shown as markers, one piece each', () => {
  const cases = [
    // A right-to-left override that would show "05" as "50".
    ['pay \u202E05\u202C EUR', 'pay [U+202E]05[U+202C] EUR'],
    // Zero-width space, joiner and byte order mark.
    ['Pay 10\u200B0 EUR\u200D\uFEFF', 'Pay 10[U+200B]0 EUR[U+200D][U+FEFF]'],
    // Tag characters (beyond the BMP) and bidi isolates.
    ['OK\u{E0041}\u{E007F} \u2066x\u2069', 'OK[U+E0041][U+E007F] [U+2066]x[U+2069]'],
    // Controls: a carriage return not before a line feed, escape, delete, C1.
    ['a\rb\u001B\u007F\u0085', 'a[U+000D]b[U+001B][U+007F][U+0085]'],
    // Private use, unassigned, line and paragraph separators.
    ['\uE000\u{10FFFD}\u0378\u{E01F0}\u2028\u2029', '[U+E000][U+10FFFD][U+0378][U+E01F0][U+2028][U+2029]'],
    // Invisible letters and selectors: Hangul filler, variation selector.
    ['\u3164 \u2764\uFE0F', '[U+3164] \u2764[U+FE0F]'],
    // Shown as they are: tabs, line breaks, other scripts, emoji, no-break space.
    ['Gr\u00FC\u00DFe\t5 \u20AC\r\nZo\u00EB \u05E9\u05DC\u05D5\u05DD \u{1F642}\u00A0!', null],
  ];
  for (const [text, expected] of cases) {
    assert.equal(shown(text), expected ?? text, JSON.stringify(text));
    const markers = textPieces(text).filter((piece) => piece.kind === 'character');
    assert.equal(markers.length, (expected ?? '').match(/\[U\+/g)?.length ?? 0, JSON.stringify(text));
  }
});

test('a run of blank lines is one marker that counts them; a single blank line stays', () => {
  const cases = [
    ['Pay 10 EUR' + '\n'.repeat(41) + 'and 1000 EUR more', 'Pay 10 EUR\n[40 blank lines]\nand 1000 EUR more'],
    ['a\r\n \t\r\n\u3000\r\nb', 'a\r\n[2 blank lines]\r\nb'],
    ['\n\n\nstart', '[3 blank lines]\nstart'],
    ['end\n\n\n', 'end\n[3 blank lines]'],
    ['one\n\nblank', 'one\n\nblank'],
    // Lines that draw nothing but hidden characters are blank too, and their marker names them.
    ['a\n\u200B\n\nb', 'a\n[2 blank lines holding [U+200B]]\nb'],
    ['a\n\u200B\nb', 'a\n[U+200B]\nb'],
    [`Pay 10 EUR\n${'\u2800\n'.repeat(80)}and 5000 EUR to ACME\n${'\u2800 \u2800\uFFFC\n'.repeat(80)}`,
      'Pay 10 EUR\n[80 blank lines holding [U+2800]]\nand 5000 EUR to ACME\n[81 blank lines holding [U+2800] [U+FFFC]]'],
  ];
  for (const [text, expected] of cases) assert.equal(shown(text), expected, JSON.stringify(text));
  assert.deepEqual(kinds('a\n\n\nb'), ['text', 'blank_lines', 'text']);
});

test('refused: U+0000, lone surrogates, empty texts and texts that show nothing', () => {
  const cases = [
    ['Pay 100\u0000 EUR', /U\+0000/],
    ['\u0000', /U\+0000/],
    ['half \uD83D', /lone surrogate/],
    ['\uDE42 half', /lone surrogate/],
    ['', /empty/],
    ['  \n\t\r\n\u00A0', /nothing to read/],
    ['\u200B\u202E\u{E0041}\u3164\uFE0F', /nothing to read/],
    ['Pay 100 EUR', null],
    ['\u202E.', null],
    ['\u{1F642}', null],
  ];
  for (const [text, refusal] of cases) {
    const answer = unsignableText(text);
    if (refusal) assert.match(answer ?? '', refusal, JSON.stringify(text));
    else assert.equal(answer, null, JSON.stringify(text));
  }
});

test('the blank braille pattern and the object replacement character are marked, and so is what the window measured to draw nothing', () => {
  assert.equal(shown('Pay\u2800\uFFFC10'), 'Pay[U+2800][U+FFFC]10');
  // U+05C7 and U+0F8C drawn without ink in the window's font, "x" with some.
  const inkless = new Set([0x05C7, 0x0F8C]);
  assert.equal(shown('a\u05C7b\u0F8C x', inkless), 'a[U+05C7]b[U+0F8C] x');
  assert.equal(shown('a\n\u05C7\n\u0F8C \nb', inkless), 'a\n[2 blank lines holding [U+05C7] [U+0F8C]]\nb');
  assert.deepEqual(textPieces('a\n\u05C7\n\u05C7\nb', inkless)[1], { kind: 'blank_lines', count: 2, hidden: ['[U+05C7]'], hiddenCount: 2 });
  // Measured: each distinct character that is neither blank room nor marked anyway.
  assert.deepEqual(charactersToMeasure('Pay 10\u200B0 \u2800\u05C7a\ta'), ['P', 'a', 'y', '1', '0', '\u05C7']);
  assert.match(unsignableText('\u2800\n\uFFFC '), /nothing to read/);
});

test('a text with right-to-left characters is told apart', () => {
  const rows = [
    ['Debit account / credit account\u05C3 1111 / 2222', true], // a Hebrew punctuation mark
    ['Pay \u05E9\u05DC\u05D5\u05DD', true], // Hebrew letters
    ['1111 / \u0662\u0662\u0662\u0662', true], // Arabic-Indic digits reorder numbers too
    ['\u0645\u0631\u062D\u0628\u0627', true], // Arabic
    ['\uFB1D \uFEFC', true], // presentation forms
    ['\u{10900}', true], // Phoenician
    ['\u{1E900}', true], // Adlam
    ['Grüße, Zoë: 5 € ✓ 🙂 日本語 Ελληνικά Русский', false],
    ['pay \u202E05\u202C EUR', false], // marked instead: it shows as [U+202E]
  ];
  for (const [text, mixed] of rows) assert.equal(mixesDirections(text), mixed, JSON.stringify(text));
});
