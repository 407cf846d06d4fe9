/*
 * Reads the clipboard text, trims it and strips one pair of matching quotes, wiping each
 * intermediate copy once the next one has been made.
 */
#include "rivulo/plugin/clipboard_text.h"

#include "plugin_support/vault.h"
#include "rivulo/playback/ytdlp_locator.h"

namespace kelvane::plugin::rivulo {

std::string strip_matching_quotes(std::string_view text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        return std::string(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

std::string clipboard_trimmed(HostApi host) {
    std::string raw = host.get_clipboard_text().value_or(std::string());
    std::string trimmed = trim_ascii_whitespace(raw);
    // The untrimmed copy is wiped, so only the returned string still holds the value.
    wipe_text(raw);
    return trimmed;
}

std::string clipboard_secret(HostApi host) {
    std::string trimmed = clipboard_trimmed(host);
    std::string secret = strip_matching_quotes(trimmed);
    wipe_text(trimmed);
    return secret;
}

}  // namespace kelvane::plugin::rivulo
