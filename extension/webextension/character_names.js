// What a screen reader says for each hidden character that the window marks:
// the key of its name in the window's language tables, the character's own
// name where people know it by one (the bidi controls, the zero-width
// characters), otherwise the name of its kind.

const NAMED = new Map([
  [0x000D, 'character_carriage_return'],
  [0x00AD, 'character_soft_hyphen'],
  [0x034F, 'character_combining_grapheme_joiner'],
  [0x061C, 'character_arabic_letter_mark'],
  [0x200B, 'character_zero_width_space'],
  [0x200C, 'character_zero_width_non_joiner'],
  [0x200D, 'character_zero_width_joiner'],
  [0x200E, 'character_left_to_right_mark'],
  [0x200F, 'character_right_to_left_mark'],
  [0x2028, 'character_line_separator'],
  [0x2029, 'character_paragraph_separator'],
  [0x202A, 'character_left_to_right_embedding'],
  [0x202B, 'character_right_to_left_embedding'],
  [0x202C, 'character_pop_directional_formatting'],
  [0x202D, 'character_left_to_right_override'],
  [0x202E, 'character_right_to_left_override'],
  [0x2060, 'character_word_joiner'],
  [0x2066, 'character_left_to_right_isolate'],
  [0x2067, 'character_right_to_left_isolate'],
  [0x2068, 'character_first_strong_isolate'],
  [0x2069, 'character_pop_directional_isolate'],
  [0x2800, 'character_braille_pattern_blank'],
  [0xFFFC, 'character_object_replacement'],
  [0xFEFF, 'character_zero_width_no_break_space'],
]);

// The kinds, the first that fits naming the character.
const KINDS = [
  [(point) => point >= 0xE0000 && point <= 0xE007F, 'character_tag'],
  [(point) => (point >= 0xFE00 && point <= 0xFE0F) || (point >= 0xE0100 && point <= 0xE01EF), 'character_variation_selector'],
  [(point) => /\p{Cc}/u.test(String.fromCodePoint(point)), 'character_control'],
  [(point) => /\p{Co}/u.test(String.fromCodePoint(point)), 'character_private_use'],
  [(point) => /\p{Cn}/u.test(String.fromCodePoint(point)), 'character_unassigned'],
  [(point) => /\p{Cf}/u.test(String.fromCodePoint(point)), 'character_format'],
];

/** The message key that names the hidden character of codePoint. */
export function characterNameKey(codePoint) {
  return NAMED.get(codePoint) ?? KINDS.find(([fits]) => fits(codePoint))?.[1] ?? 'character_invisible';
}
