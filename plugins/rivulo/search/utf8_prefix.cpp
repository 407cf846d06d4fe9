#include "rivulo/search/utf8_prefix.h"

namespace kelvane::plugin::rivulo {

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    size_t cut = max_bytes;
    // The byte at `cut` is the first one left out; while it continues a
    // character, that character started before the cut and goes too.
    for (int step = 0; step < 3 && cut > 0; ++step) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) break;
        --cut;
    }
    return text.substr(0, cut);
}

}  // namespace kelvane::plugin::rivulo
