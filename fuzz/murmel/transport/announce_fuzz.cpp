// The discovery announce, one UDP datagram from anyone on the network: read
// as discovery reads it, with the peer's name made safe to show. What reads
// as an announce must read back the same from the announce this node would
// send with those values. The whole input also goes through the rules for
// every other name a peer sends: a shown name and an offered file's name.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_text.h"
#include "murmel/protocol/peer_names.h"
#include "murmel/transport/discovery/announce.h"

using namespace kelvane::plugin::murmel;

namespace {

using kelvane::fuzz::fail;

// Nothing that could drive a terminal, forge a line or turn the text around:
// no C0 or C1 control, no DEL, no bidirectional override or isolate.
void check_safe_text(const std::string& text) {
    if (!kelvane::fuzz::reference_utf8_valid(text)) fail("a peer's text that is not UTF-8");
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        const auto third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
        if (c < 0x20 || c == 0x7F) fail("a C0 control or DEL in a peer's text");
        if (c == 0xC2 && next < 0xA0) fail("a C1 control in a peer's text");
        if (c == 0xE2 && next == 0x80 && third >= 0xAA && third <= 0xAE) fail("a bidirectional override");
        if (c == 0xE2 && next == 0x81 && third >= 0xA6 && third <= 0xA9) fail("a bidirectional isolate");
    }
}

void check_shown_name(const std::string& name) {
    if (name.size() > kMaxPeerNameBytes) fail("a peer name longer than allowed");
    check_safe_text(name);
}

bool is_device_name(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    std::string upper;
    for (char c : stem) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
        if (upper == device) return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

// A file name that stays in the downloads folder and means the same file on both platforms.
void check_file_name(const std::string& name) {
    if (name.empty() || name.size() > kMaxFileNameBytes) fail("a file name empty or too long");
    check_safe_text(name);
    if (name.find_first_of("/\\:") != std::string::npos) fail("a file name with a folder or a drive");
    if (name == "." || name == "..") fail("a file name that names a folder");
    if (name.back() == '.' || name.back() == ' ') fail("a file name ending in a dot or a blank");
    if (is_device_name(name)) fail("a file name that names a device");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = kelvane::fuzz::as_text(data, size);
    Announce announce;
    const bool ok = parse_announce(text, announce);
    check_shown_name(clean_display_name(announce.name));
    check_shown_name(clean_display_name(text));
    check_file_name(bare_file_name(text));
    if (!ok) return 0;
    if (!announce.fp.empty() && !is_short_fingerprint(announce.fp)) fail("a fingerprint of another form taken");

    ChatRuntimeConfig config;
    config.node_id = announce.node_id;
    config.username = announce.name;
    config.fingerprint = announce.fp;
    const std::string sent = build_announce(config, announce.tcp_port);
    Announce back;
    if (!parse_announce(sent, back)) fail("an announce this node sends does not read");
    if (back.node_id != announce.node_id || back.name != announce.name || back.tcp_port != announce.tcp_port ||
        back.fp != announce.fp)
        fail("an announce reads back otherwise");
    return 0;
}
