/*
 * Maps hex characters to values and back.
 */
#include "plugin_support/hex_digit.h"

namespace kelvane {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char hex_digit(unsigned value) {
    // Only the low four bits count: 26 gives 'a'.
    return "0123456789abcdef"[value & 0x0F];
}

}  // namespace kelvane
