// Every payload reader on arbitrary text. Whatever a reader accepts must write
// back into text the same reader accepts again with the same meaning.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "murmel/protocol/payload_codecs.h"

using namespace kelvane::plugin::murmel;

namespace {

// Aborts without a message, so the crash itself marks which reader broke.
[[noreturn]] void fail() {
    std::abort();
}

}  // namespace

// Each reader gets the same raw text on its own, and what it accepts is built and read again. For
// hello, chat, blob offer and content parts, the text built from the reread value must also equal
// the first build, so building settles after one pass. The other readers need only accept their
// own output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    AuthHello hello;
    if (parse_auth_hello(text, hello)) {
        AuthHello back;
        // Two built texts are compared, never the input, so the input may spell the same values
        // differently from how the builder writes them.
        if (!parse_auth_hello(build_auth_hello(hello), back) || build_auth_hello(back) != build_auth_hello(hello))
            fail();
    }
    AuthResponse response;
    if (parse_auth_response(text, response)) {
        AuthResponse back;
        if (!parse_auth_response(build_auth_response(response), back)) fail();
    }
    std::string sig;
    if (parse_auth_complete(text, sig)) {
        std::string back;
        if (!parse_auth_complete(build_auth_complete(sig), back)) fail();
    }
    ChatPayload chat;
    if (parse_chat_message(text, chat)) {
        ChatPayload back;
        const std::string once = build_chat_message(chat);
        if (!parse_chat_message(once, back) || build_chat_message(back) != once) fail();
    }
    uint64_t id = 0;
    // An acknowledgement or blob id that reads must not be zero, so a reader that takes "0" breaks
    // here.
    if (parse_ack(text, id) && id == 0) fail();
    if (parse_blob_id(text, id) && id == 0) fail();
    TypingPayload typing;
    if (parse_typing_start(text, typing)) {
        TypingPayload back;
        if (!parse_typing_start(build_typing_start(typing), back)) fail();
    }
    (void)parse_typing_stop(text, typing);
    BlobOffer offer;
    if (parse_blob_offer(text, offer)) {
        BlobOffer back;
        const std::string once = build_blob_offer(offer);
        if (!parse_blob_offer(once, back) || build_blob_offer(back) != once) fail();
    }
    BlobReason reason;
    if (parse_blob_reason(text, reason)) {
        BlobReason back;
        if (!parse_blob_reason(build_blob_reason(reason), back)) fail();
    }
    std::vector<ContentPart> parts;
    if (parse_content_parts(text, parts)) {
        std::vector<ContentPart> back;
        const std::string once = build_content_parts(parts);
        if (!parse_content_parts(once, back) || build_content_parts(back) != once) fail();
    }
    return 0;
}
