#pragma once
// Hexadecimal digits as texts spell them: JSON's \u escapes, keys and
// fingerprints written as hex.

namespace kelvane {

// The value of one hexadecimal digit in either case (0 to 15), or -1 for any
// other character.
int hex_value(char c);

// The lower-case digit for a value of 0 to 15.
char hex_digit(unsigned value);

}  // namespace kelvane
