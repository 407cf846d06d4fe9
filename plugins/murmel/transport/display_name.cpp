#include "murmel/transport/display_name.h"

#include <cstdint>

#include "plugin_support/utf8_cut.h"
#include "plugin_support/utf8_repair.h"

namespace kelvane::plugin::murmel {

std::string clean_display_name(std::string_view name) {
    // Ill-formed bytes first become U+FFFD, so what follows walks whole
    // characters only.
    const std::string repaired = kelvane::utf8_repaired(name);
    std::string out;
    out.reserve(repaired.size() < 64 ? repaired.size() : 64);
    for (size_t i = 0; i < repaired.size() && out.size() <= kMaxPeerNameBytes; ++i) {
        const auto c = static_cast<uint8_t>(repaired[i]);
        if (c < 0x20 || c == 0x7F) continue;
        // C1 controls, U+0080-U+009F, are C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < repaired.size() && static_cast<uint8_t>(repaired[i + 1]) <= 0x9F) {
            out += kelvane::kUtf8Replacement;
            ++i;
            continue;
        }
        out.push_back(repaired[i]);
    }
    out.resize(kelvane::utf8_cut_length(out, kMaxPeerNameBytes));
    return out;
}

}  // namespace kelvane::plugin::murmel
