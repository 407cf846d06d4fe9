// The discovery announce, one UDP datagram from anyone on the network: read
// as discovery reads it, with the peer's name made safe to show. What reads
// as an announce must read back the same from the announce this node would
// send with those values.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_text.h"
#include "murmel/transport/announce.h"
#include "murmel/transport/display_name.h"

using namespace kelvane::plugin::murmel;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_murmel_announce: %s\n", what);
    std::abort();
}

// Nothing that could drive a terminal or forge a line: no C0 or C1 control, no DEL.
void check_shown_name(const std::string& name) {
    if (name.size() > kMaxPeerNameBytes) fail("a peer name longer than allowed");
    if (!kelvane::fuzz::reference_utf8_valid(name)) fail("a peer name that is not UTF-8");
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) fail("a C0 control or DEL in a peer name");
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0)
            fail("a C1 control in a peer name");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = kelvane::fuzz::as_text(data, size);
    Announce announce;
    const bool ok = parse_announce(text, announce);
    check_shown_name(clean_display_name(announce.name));
    check_shown_name(clean_display_name(text));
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
