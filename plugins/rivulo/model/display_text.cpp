/*
 * Cuts outside texts to the display limit, one field at a time, on UTF-8 character boundaries.
 */
#include "rivulo/model/display_text.h"

#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::rivulo {

void cut_display_text(std::string& text) {
    // Only longer texts are touched; utf8_cut_length gives a length that ends on a character
    // boundary, so the result is at most 512 bytes.
    if (text.size() > kDisplayTextBytes) text.resize(utf8_cut_length(text, kDisplayTextBytes));
}

void cut_display_texts(SearchResult& result) {
    cut_display_text(result.title);
    cut_display_text(result.subtitle);
    cut_display_text(result.description);
    cut_display_text(result.badge);
}

}  // namespace kelvane::plugin::rivulo
