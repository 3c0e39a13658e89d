// How a text to be signed is shown, so that every character signed can be
// seen: a character that shows nothing, or changes how the text around it
// shows, becomes a marker such as [U+202E], and a run of blank lines becomes
// one marker that counts them (worded by the window in its language). The window shows texts this way; the
// background refuses a text that would show nothing, or that the host could
// not sign byte for byte as shown.

// Controls, format characters (bidi controls, zero-width characters, tags),
// private-use and unassigned code points, lone surrogates, line and
// paragraph separators, and whatever else renders as nothing (Hangul fillers,
// variation selectors, the blank braille pattern U+2800, the object
// replacement character U+FFFC). The window also measures what each other
// character draws in its font, and marks those that draw nothing (inkless).
const HIDDEN_CLASS = String.raw`\p{Cc}\p{Cf}\p{Co}\p{Cn}\p{Cs}\p{Zl}\p{Zp}\p{Default_Ignorable_Code_Point}\u2800\uFFFC`;
const HIDDEN = new RegExp(`[${HIDDEN_CLASS}]`, 'u');
const WHITE_SPACE = /\p{White_Space}/u;
const SHOWS_NOTHING = new RegExp(`^[\\p{White_Space}${HIDDEN_CLASS}]*$`, 'u');
const LONE_SURROGATE = /\p{Cs}/u;

// A tab, like a space, shows as blank room; a line feed, alone or after a
// carriage return, as a line break. Every other hidden character is marked.
const SHOWN_AS_ITSELF = '\t';

// From this many blank lines in a row, they show as one counting marker.
const BLANK_RUN = 2;

// The marker of one hidden character: "[U+202E]", "[U+E0041]".
function characterMarker(character) {
  return `[U+${character.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}]`;
}

// The lines of text, each with the line break that ends it ("" for the last).
function splitLines(text) {
  const parts = text.split('\n');
  return parts.map((part, index) => {
    if (index === parts.length - 1) return { content: part, lineBreak: '' };
    return part.endsWith('\r') ? { content: part.slice(0, -1), lineBreak: '\r\n' } : { content: part, lineBreak: '\n' };
  });
}

function pushText(pieces, text) {
  if (!text) return;
  const last = pieces.at(-1);
  if (last?.kind === 'text') last.shown += text;
  else pieces.push({ kind: 'text', shown: text });
}

// Whether character is marked: hidden, or measured to draw nothing (inkless, a set of code points).
const isMarked = (character, inkless) =>
  character !== SHOWN_AS_ITSELF && (HIDDEN.test(character) || inkless.has(character.codePointAt(0)));

// Whether a line draws nothing: only blank room and marked characters.
const isBlankLine = (line, inkless) =>
  [...line].every((character) => WHITE_SPACE.test(character) || isMarked(character, inkless));

function pushLine(pieces, line, inkless) {
  let plain = '';
  for (const character of line) {
    if (isMarked(character, inkless)) {
      pushText(pieces, plain);
      plain = '';
      pieces.push({ kind: 'character', shown: characterMarker(character), codePoint: character.codePointAt(0) });
    } else {
      plain += character;
    }
  }
  pushText(pieces, plain);
}

/**
 * The characters of text whose drawing the window measures: each distinct
 * one that is neither blank room nor marked anyway.
 */
export function charactersToMeasure(text) {
  return [...new Set(text)].filter((character) => !WHITE_SPACE.test(character) && !HIDDEN.test(character));
}

/**
 * The text as the window shows it: a list of pieces, each { kind: "text",
 * shown } (shown as it is, line breaks included), { kind: "character",
 * shown, codePoint } (one hidden character, shown as its marker) or { kind:
 * "blank_lines", count, hidden } (a run of count lines that draw nothing,
 * shown as one marker such as "[40 blank lines]" on a line of its own;
 * hidden lists the markers of the distinct hidden characters in them, and
 * hiddenCount counts them all). inkless holds the code points that the
 * window measured to draw nothing in its font: they are marked too.
 */
export function textPieces(text, inkless = new Set()) {
  const lines = splitLines(text);
  const isBlank = (line) => isBlankLine(line.content, inkless);
  const pieces = [];
  for (let index = 0; index < lines.length;) {
    let end = index + 1;
    while (end < lines.length && isBlank(lines[index]) && isBlank(lines[end])) end++;
    const run = end - index;
    if (run >= BLANK_RUN) {
      const hidden = [...lines.slice(index, end).map((line) => line.content).join('')]
        .filter((character) => isMarked(character, inkless));
      pieces.push({ kind: 'blank_lines', count: run, hidden: [...new Set(hidden.map(characterMarker))],
        hiddenCount: hidden.length });
    } else {
      pushLine(pieces, lines[index].content, inkless);
    }
    pushText(pieces, lines[end - 1].lineBreak);
    index = end;
  }
  return pieces;
}

/**
 * Why text cannot be signed as the window would show it, as a sentence for
 * the page; null when it can. The host reads a text only up to U+0000; a
 * lone surrogate has no UTF-8 form, so the bytes signed would not be the
 * text's; an empty text, or one of blank room and hidden characters only,
 * shows the user nothing to agree to.
 */
export function unsignableText(text) {
  if (text.includes('\0')) return 'the text holds the character U+0000, which cannot be signed';
  if (LONE_SURROGATE.test(text)) return 'the text holds a lone surrogate, which is no Unicode character';
  if (text === '') return 'the text is empty';
  if (SHOWS_NOTHING.test(text)) return 'the text shows nothing to read: only blank room and hidden characters';
  return null;
}

// The blocks whose characters the Unicode bidirectional algorithm reads right
// to left by default (Hebrew, Arabic, Syriac, Thaana, N'Ko and their
// neighbours, their presentation forms, and the right-to-left blocks beyond
// the BMP), Arabic digits among them: one such character among numbers
// reorders them.
const RIGHT_TO_LEFT = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF\u{10800}-\u{10FFF}\u{1E800}-\u{1EFFF}]/u;

/**
 * Whether text holds characters written right to left. The window shows
 * every text left to right in the order its characters are stored (and
 * signed), and says so above such a text, whose right-to-left words then
 * read reversed.
 */
export function mixesDirections(text) {
  return RIGHT_TO_LEFT.test(text);
}
