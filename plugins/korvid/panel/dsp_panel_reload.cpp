// Fetching the host's catalogue and chain texts into the panel's records.
#include <optional>
#include <string>

#include "korvid/chain/chain_state_reader.h"
#include "korvid/chain/effect_catalogue_reader.h"
#include "korvid/panel/dsp_panel.h"

namespace kelvane::plugin::korvid {
namespace {

using TextEntry = std::optional<int32_t> (HostApi::*)(char* buffer, int32_t length) const;

// The two-call form: (null, 0) gives the length, (buffer, length) fills it.
// The text keeps a zero byte after the length, so it reads as a C string even
// when the host writes no terminator. Nothing when the host offers no entry,
// has no text, or reports a length past kMaxHostTextBytes (said in the log:
// allocating whatever a host reports could take the host down).
std::optional<std::string> fetch_text(const HostApi& host, TextEntry entry, const Logger& log, const char* what) {
    const int32_t length = (host.*entry)(nullptr, 0).value_or(0);
    if (length <= 0) return std::nullopt;
    if (length > kMaxHostTextBytes) {
        log.errorf("The host's %s is too large: %d bytes (at most %d are read)", what, static_cast<int>(length),
                   static_cast<int>(kMaxHostTextBytes));
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(length), '\0');
    (host.*entry)(text.data(), length);
    return text;
}

}  // namespace

void DspPanel::reload_effect_types() {
    if (const auto text = fetch_text(panel_.host(), &HostApi::dsp_get_effect_types, log_, "effect catalogue")) {
        effect_types_ = parse_effect_types(text->c_str());
    } else {
        effect_types_.clear();
    }
    types_dirty_ = false;
}

void DspPanel::reload_chain() {
    if (const auto text = fetch_text(panel_.host(), &HostApi::dsp_get_chain, log_, "effect chain")) {
        chain_ = parse_chain_state(text->c_str());
        // Pulls a selection left past the end (after a remove) back onto the last effect.
        if (selected_ >= 0 && static_cast<size_t>(selected_) >= chain_.size()) {
            selected_ = static_cast<int32_t>(chain_.size()) - 1;
        }
    } else {
        chain_.clear();
    }
    chain_dirty_ = false;
}

}  // namespace kelvane::plugin::korvid
