// Golden writer outputs and reader tables, hostile inputs included.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "murmel/protocol/payload_codecs.h"

namespace {

using namespace kelvane::plugin::murmel;

// Checks the JSON payload codecs: builders against exact output strings, and readers for round
// trips, hostile text and a table of accepted and refused inputs. The builder outputs show keys
// written in sorted order. Each reader is wrapped in a lambda that prints what it filled in, even
// on failure, so the table pins both the verdict and what a refused read leaves behind. kHex64 and
// kHex128 have the character lengths the readers demand for key and nonce fields and for
// signatures; only the length is checked, since 64 'z' characters are accepted.
const std::string kHex64(64, 'a');
const std::string kHex128(128, 'b');

// Fills every Attachment field, though each part type writes only some of them; `text` becomes
// alt, title or filename depending on the part.
Attachment attachment(uint64_t blob, const char* mime, uint64_t size, int32_t w, int32_t h, int32_t dur, uint64_t thumb,
                      const char* text) {
    Attachment a;
    a.blob_id = blob;
    a.mime = mime;
    a.size = size;
    a.width = w;
    a.height = h;
    a.duration_ms = dur;
    a.thumb_blob_id = thumb;
    a.text = text;
    return a;
}

TEST(PayloadWriters, GoldenOutputs) {
    AuthHello hello;
    hello.name = "Ann";
    hello.pk = kHex64;
    hello.nonce = kHex64;
    hello.epk = kHex64;
    hello.caps = kProtocolCaps;
    hello.tcp_port = 40000;
    // fp is written as an empty string even though it was never set, and v comes out as 1.
    EXPECT_EQ(build_auth_hello(hello), R"({"caps":31,"epk":")" + kHex64 + R"(","fp":"","name":"Ann","nonce":")" +
                                           kHex64 + R"(","pk":")" + kHex64 + R"(","tcp_port":40000,"v":1})");

    AuthResponse resp;
    resp.name = "Bo";
    resp.pk = kHex64;
    resp.nonce = kHex64;
    resp.epk = kHex64;
    resp.caps = 7;
    resp.fp = "ab:cd";
    resp.sig = kHex128;
    EXPECT_EQ(build_auth_response(resp), R"({"caps":7,"epk":")" + kHex64 + R"(","fp":"ab:cd","name":"Bo","nonce":")" +
                                             kHex64 + R"(","pk":")" + kHex64 + R"(","sig":")" + kHex128 +
                                             R"(","v":1})");
    EXPECT_EQ(build_auth_complete(kHex128), R"({"sig":")" + kHex128 + R"("})");

    ChatPayload chat;
    // The largest 64-bit id is written as an exact integer.
    chat.msg_id = 18446744073709551615ULL;
    chat.conv_id = 3;
    chat.kind = kMessageCommandResult;
    chat.ts = 1;
    EXPECT_EQ(build_chat_message(chat),
              R"({"conv_id":3,"kind":"command_result","msg_id":18446744073709551615,"parts":[],"ts":1})");
    EXPECT_EQ(build_ack(42), R"({"msg_id":42})");

    // The quote and the newline in the name are escaped, while the two-byte UTF-8 letter passes
    // through unchanged.
    TypingPayload typing{1, 2, "Zoë \"Z\"\n"};
    EXPECT_EQ(build_typing_start(typing), "{\"conv_id\":1,\"display_name\":\"Zo\xC3\xAB \\\"Z\\\"\\n\",\"node_id\":2}");
    EXPECT_EQ(build_typing_stop(typing), R"({"conv_id":1,"node_id":2})");

    // Aggregate order, read off the output: msg_id 1, conv_id 2, blob_id 3, filename, mime type,
    // byte_size 100, width 640, height 480, duration_ms -1.
    BlobOffer offer{1, 2, 3, "a.png", "image/png", 100, 640, 480, -1};
    EXPECT_EQ(build_blob_offer(offer),
              R"({"blob_id":3,"byte_size":100,"conv_id":2,"duration_ms":-1,"filename":"a.png","height":480,)"
              R"("mime_type":"image/png","msg_id":1,"width":640})");
    EXPECT_EQ(build_blob_id(9), R"({"blob_id":9})");
    EXPECT_EQ(build_blob_reason({9, "no_message"}), R"({"blob_id":9,"reason":"no_message"})");
}

TEST(PayloadWriters, ContentPartsGolden) {
    const std::vector<ContentPart> parts = {
        TextPart{"hi"},
        NoticePart{"n"},
        ImagePart{attachment(1, "image/png", 10, 2, 3, 99, 0, "alt")},
        ImagePart{attachment(1, "image/png", 10, 2, 3, 0, 5, "")},
        GifPart{attachment(2, "image/gif", 20, 4, 5, 600, 7, "t")},
        FilePart{attachment(3, "application/zip", 30, 8, 9, 10, 11, "f.zip")},
    };
    // The first image has dur 99 and no thumb, and neither is written. The second has thumb 5,
    // which is written, so a zero thumb id is left out. The gif writes dur, thumb and title, while
    // the file part drops w, h, dur and thumb and writes its text as filename.
    EXPECT_EQ(
        build_content_parts(parts),
        R"([{"text":"hi","type":"text"},{"text":"n","type":"notice"},)"
        R"({"alt":"alt","blob_id":1,"h":3,"mime":"image/png","size":10,"type":"image","w":2},)"
        R"({"alt":"","blob_id":1,"h":3,"mime":"image/png","size":10,"thumb_id":5,"type":"image","w":2},)"
        R"({"blob_id":2,"dur":600,"h":5,"mime":"image/gif","size":20,"thumb_id":7,"title":"t","type":"gif","w":4},)"
        R"({"blob_id":3,"filename":"f.zip","mime":"application/zip","size":30,"type":"file"}])");
    // No parts give an empty array.
    EXPECT_EQ(build_content_parts({}), "[]");

    ChatPayload chat;
    chat.msg_id = 1;
    chat.parts = {TextPart{"x"}};
    // An otherwise empty chat still writes conv_id, kind and ts with their defaults.
    EXPECT_EQ(build_chat_message(chat),
              R"({"conv_id":0,"kind":"normal","msg_id":1,"parts":[{"text":"x","type":"text"}],"ts":0})");
}

TEST(PayloadWriters, InvalidUtf8IsReplacedNotFatal) {
    const std::string bad = std::string("a\xFF") + "b\xC3";
    // The invalid byte and the cut-off two-byte start at the end each become one replacement
    // character, rather than failing the build.
    EXPECT_EQ(build_content_parts({TextPart{bad}}),
              "[{\"text\":\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\",\"type\":\"text\"}]");
    BlobOffer offer;
    offer.blob_id = 1;
    offer.filename = "\xC0\xAF.txt";
    BlobOffer back;
    ASSERT_TRUE(parse_blob_offer(build_blob_offer(offer), back));
    // The overlong two-byte sequence gives two replacements, and the offer still parses back.
    EXPECT_EQ(back.filename, "\xEF\xBF\xBD\xEF\xBF\xBD.txt");
}

TEST(PayloadReaders, RoundTrips) {
    const std::vector<ContentPart> parts = {TextPart{"hi"},
                                            ImagePart{attachment(1, "image/png", 10, 2, 3, 0, 0, "alt")},
                                            GifPart{attachment(2, "image/gif", 20, -4, 5, 600, 7, "t")},
                                            FilePart{attachment(3, "x/y", 30, 0, 0, 0, 0, "f")}};
    std::vector<ContentPart> back;
    ASSERT_TRUE(parse_content_parts(build_content_parts(parts), back));
    ASSERT_EQ(back.size(), parts.size());
    // Comparing the rebuilt strings checks every written field at once.
    EXPECT_EQ(build_content_parts(back), build_content_parts(parts));
    // A zero thumb id reads back as zero, and a negative gif width survives the round trip.
    EXPECT_EQ(std::get<ImagePart>(back[1]).attachment.thumb_blob_id, 0u);
    EXPECT_EQ(std::get<GifPart>(back[2]).attachment.width, -4);

    BlobOffer offer{1, 2, 3, "a", "b", 4, -5, 6, 7};
    BlobOffer offer_back;
    ASSERT_TRUE(parse_blob_offer(build_blob_offer(offer), offer_back));
    EXPECT_EQ(build_blob_offer(offer_back), build_blob_offer(offer));
}

// One reader call on a text: its result and a description of what it read.
using Reader = std::function<bool(const std::string&, std::string&)>;

// Built once, on first use. Each lambda parses into a fresh object, so the printed fields show
// exactly what that one call wrote.
const std::vector<std::pair<const char*, Reader>>& all_readers() {
    static const std::vector<std::pair<const char*, Reader>> readers = {
        {"auth_hello",
         [](const std::string& t, std::string& d) {
             AuthHello o;
             const bool ok = parse_auth_hello(t, o);
             d = std::to_string(o.v) + "|" + o.name + "|" + std::to_string(o.caps) + "|" + std::to_string(o.tcp_port);
             return ok;
         }},
        {"auth_response",
         [](const std::string& t, std::string& d) {
             AuthResponse o;
             const bool ok = parse_auth_response(t, o);
             d = std::to_string(o.v) + "|" + o.name + "|" + std::to_string(o.sig.size());
             return ok;
         }},
        {"auth_complete",
         [](const std::string& t, std::string& d) {
             std::string sig;
             const bool ok = parse_auth_complete(t, sig);
             d = std::to_string(sig.size());
             return ok;
         }},
        {"chat",
         [](const std::string& t, std::string& d) {
             ChatPayload o;
             const bool ok = parse_chat_message(t, o);
             // kind prints as its number, and parts are written back through build_content_parts
             // so they compare as text.
             d = std::to_string(o.msg_id) + "|" + std::to_string(o.conv_id) + "|" + std::to_string(o.kind) + "|" +
                 build_content_parts(o.parts) + "|" + std::to_string(o.ts);
             return ok;
         }},
        {"ack",
         [](const std::string& t, std::string& d) {
             // Preset to 99; the table expects 0 for every refused ack, so the parser overwrites
             // the id even when it fails.
             uint64_t id = 99;
             const bool ok = parse_ack(t, id);
             d = std::to_string(id);
             return ok;
         }},
        {"typing_start",
         [](const std::string& t, std::string& d) {
             TypingPayload o;
             const bool ok = parse_typing_start(t, o);
             d = std::to_string(o.conv_id) + "|" + std::to_string(o.node_id) + "|" + o.display_name;
             return ok;
         }},
        {"typing_stop",
         [](const std::string& t, std::string& d) {
             TypingPayload o;
             const bool ok = parse_typing_stop(t, o);
             d = std::to_string(o.conv_id) + "|" + std::to_string(o.node_id);
             return ok;
         }},
        {"blob_offer",
         [](const std::string& t, std::string& d) {
             BlobOffer o;
             const bool ok = parse_blob_offer(t, o);
             d = std::to_string(o.blob_id) + "|" + std::to_string(o.width) + "|" + o.filename;
             return ok;
         }},
        {"blob_id",
         [](const std::string& t, std::string& d) {
             uint64_t id = 99;
             const bool ok = parse_blob_id(t, id);
             d = std::to_string(id);
             return ok;
         }},
        {"blob_reason",
         [](const std::string& t, std::string& d) {
             BlobReason o;
             const bool ok = parse_blob_reason(t, o);
             d = std::to_string(o.blob_id) + "|" + o.reason;
             return ok;
         }},
        {"content_parts",
         [](const std::string& t, std::string& d) {
             std::vector<ContentPart> o;
             const bool ok = parse_content_parts(t, o);
             d = build_content_parts(o);
             return ok;
         }},
    };
    return readers;
}

// Looks a reader up by name with a linear search. An unknown name yields an empty std::function,
// and calling that throws std::bad_function_call.
const Reader& reader(const char* name) {
    for (const auto& [n, r] : all_readers()) {
        if (std::string(n) == name) return r;
    }
    static const Reader none;
    return none;
}

TEST(PayloadReaders, HostileInputsNeverStopTheProgram) {
    // 20000 levels of nesting test the readers against deep recursion.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    const std::vector<std::string> hostile = {
        "",
        "{",
        "}",
        "null",
        "true",
        "1",
        "-1",
        "1.5",
        "\"x\"",
        "[]",
        "[1,2]",
        deep,
        "{\"msg_id\":\"x\"}",
        "{\"blob_id\":1.0}",
        "{\"blob_id\":-1}",
        "{\"blob_id\":18446744073709551616}",
        "{\"blob_id\":1e400}",
        "{\"node_id\":\"x\",\"conv_id\":[]}",
        "{\"sig\":5}",
        "{\"v\":\"1\"}",
        "{\"name\":\"\xFF\"}",
        "{\"parts\":{\"type\":\"text\"},\"msg_id\":1}",
        "{\"parts\":[5,null,{\"type\":[]}],\"msg_id\":1}",
        "\xEF\xBB\xBF{}",
        "{\"a\":1}{\"b\":2}",
        std::string("{\"a\":\"\0\"}", 10),
    };
    // Every reader gets every text. The results are ignored, since each call need only return
    // without crashing or throwing.
    for (const auto& [name, read] : all_readers()) {
        for (const auto& text : hostile) {
            SCOPED_TRACE(std::string(name) + ": " + text.substr(0, 40));
            std::string detail;
            (void)read(text, detail);
        }
    }
}

// One table row: the reader to run, the input, the expected verdict, and the fields the reader
// must leave behind.
struct ReaderCase {
    const char* reader;
    std::string text;
    bool ok;
    std::string read;  // what the reader filled in, as its lambda prints it
};

// Reading the rows: v 2 is stored and then refused, while v 1.0, "1" and 257 leave the default 1.
// Kind 'system' maps to 1 and 'command_result' to 2; any other string, even 'SYSTEM', gives 0, and
// a numeric kind is refused. msg_id must be a nonzero integer that fits 64 bits. A string parts
// value is skipped rather than refused. In content_parts, any element that is not a usable part
// becomes the unsupported notice.
TEST(PayloadReaders, Table) {
    // The three fields every auth_hello and auth_response must carry, each 64 characters long.
    const std::string keys = R"("pk":")" + kHex64 + R"(","nonce":")" + kHex64 + R"(","epk":")" + kHex64 + R"(")";
    const std::string sig = R"("sig":")" + kHex128 + R"(")";
    const std::vector<ReaderCase> cases = {
        // auth_hello: version default, key lengths, types and ranges
        {"auth_hello", "{" + keys + R"(,"name":"A","caps":7,"tcp_port":5})", true, "1|A|7|5"},
        {"auth_hello", "{" + keys + R"(,"v":1})", true, "1||0|0"},
        {"auth_hello", "{" + keys + R"(,"v":2})", false, "2||0|0"},
        {"auth_hello", "{" + keys + R"(,"v":"1"})", false, "1||0|0"},
        {"auth_hello", "{" + keys + R"(,"v":1.0})", false, "1||0|0"},
        {"auth_hello", "{" + keys + R"(,"v":257})", false, "1||0|0"},
        {"auth_hello",
         R"({"pk":")" + std::string(64, 'z') + R"(","nonce":")" + kHex64 + R"(","epk":")" + kHex64 + "\"}", true,
         "1||0|0"},
        {"auth_hello",
         R"({"pk":")" + std::string(63, 'a') + R"(","nonce":")" + kHex64 + R"(","epk":")" + kHex64 + "\"}", false,
         "1||0|0"},
        {"auth_hello", R"({"nonce":")" + kHex64 + R"(","epk":")" + kHex64 + "\"}", false, "1||0|0"},
        {"auth_hello", "{" + keys + R"(,"caps":-1})", false, "1||0|0"},
        {"auth_hello", "{" + keys + R"(,"tcp_port":65536})", false, "1||0|0"},
        {"auth_hello", "{" + keys + R"(,"name":5})", false, "1||0|0"},
        {"auth_hello", "{" + keys + R"(,"pk":7})", false, "1||0|0"},
        {"auth_hello", "[" + keys + "]", false, "1||0|0"},
        // auth_response needs a 128-character signature
        {"auth_response", "{" + keys + "," + sig + "}", true, "1||128"},
        {"auth_response", "{" + keys + "}", false, "1||0"},
        {"auth_response", "{" + keys + R"(,"sig":")" + kHex64 + "\"}", false, "1||64"},
        {"auth_response", "{" + keys + R"(,"sig":[1]})", false, "1||0"},
        {"auth_complete", "{" + sig + "}", true, "128"},
        {"auth_complete", R"({"sig":")" + std::string(129, 'b') + "\"}", false, "129"},
        {"auth_complete", R"({"sig":null})", false, "0"},
        {"auth_complete", "\"" + kHex128 + "\"", false, "0"},
        // chat: kind names, parts, ids
        {"chat", R"({"msg_id":1,"conv_id":2,"kind":"system","ts":3})", true, "1|2|1|[]|3"},
        {"chat", R"({"msg_id":1,"kind":"command_result"})", true, "1|0|2|[]|0"},
        {"chat", R"({"msg_id":1,"kind":"SYSTEM"})", true, "1|0|0|[]|0"},
        {"chat", R"({"msg_id":1,"kind":"whatever"})", true, "1|0|0|[]|0"},
        {"chat", R"({"msg_id":1,"kind":1})", false, "1|0|0|[]|0"},
        {"chat", R"({"msg_id":1,"parts":"[]"})", true, "1|0|0|[]|0"},
        {"chat", R"({"msg_id":1,"parts":[{"type":"text","text":"hi"}]})", true,
         R"(1|0|0|[{"text":"hi","type":"text"}]|0)"},
        {"chat", R"({"msg_id":0,"conv_id":5})", false, "0|5|0|[]|0"},
        {"chat", R"({"conv_id":5})", false, "0|5|0|[]|0"},
        {"chat", R"({"msg_id":"1"})", false, "0|0|0|[]|0"},
        {"chat", R"({"msg_id":-1})", false, "0|0|0|[]|0"},
        {"chat", R"({"msg_id":1.5})", false, "0|0|0|[]|0"},
        {"chat", R"({"msg_id":18446744073709551615})", true, "18446744073709551615|0|0|[]|0"},
        {"chat", R"({"msg_id":18446744073709551616})", false, "0|0|0|[]|0"},
        {"chat", R"({"msg_id":1,"ts":-5})", false, "1|0|0|[]|0"},
        {"chat", R"({"msg_id":1,"conv_id":{}})", false, "1|0|0|[]|0"},
        // ack and blob ids
        {"ack", R"({"msg_id":7})", true, "7"},
        {"ack", R"({"msg_id":0})", false, "0"},
        {"ack", "{}", false, "0"},
        {"ack", R"({"msg_id":true})", false, "0"},
        {"blob_id", R"({"blob_id":9,"extra":[1]})", true, "9"},
        {"blob_id", R"({"blob_id":"9"})", false, "0"},
        {"blob_id", "9", false, "0"},
        {"blob_reason", R"({"blob_id":9,"reason":"busy"})", true, "9|busy"},
        {"blob_reason", R"({"blob_id":9})", true, "9|"},
        {"blob_reason", R"({"reason":"busy"})", false, "0|busy"},
        {"blob_reason", R"({"blob_id":9,"reason":1})", false, "9|"},
        // typing: any object of the right types
        {"typing_start", "{}", true, "0|0|"},
        {"typing_start", R"({"conv_id":1,"node_id":2,"display_name":"Ann"})", true, "1|2|Ann"},
        {"typing_start", R"({"node_id":"x"})", false, "0|0|"},
        {"typing_start", R"({"display_name":3})", false, "0|0|"},
        {"typing_start", "[]", false, "0|0|"},
        {"typing_stop", R"({"conv_id":1,"node_id":2,"display_name":"ignored"})", true, "1|2"},
        {"typing_stop", R"({"conv_id":-2})", false, "0|0"},
        // blob offer: signed sizes in range
        {"blob_offer", R"({"blob_id":3,"width":-5,"filename":"f"})", true, "3|-5|f"},
        {"blob_offer", R"({"blob_id":3,"width":2147483648})", false, "3|0|"},
        {"blob_offer", R"({"blob_id":0,"width":5})", false, "0|5|"},
        {"blob_offer", R"({"blob_id":3,"filename":["f"]})", false, "3|0|"},
        // content parts: array only, odd elements become the unsupported notice
        {"content_parts", "[]", true, "[]"},
        {"content_parts", "{}", false, "[]"},
        {"content_parts", R"("[]")", false, "[]"},
        {"content_parts", R"([{"type":"video","text":"x"}])", true,
         R"([{"text":"[unsupported content]","type":"notice"}])"},
        {"content_parts", R"([{"text":"no type"}])", true, R"([{"text":"[unsupported content]","type":"notice"}])"},
        {"content_parts", R"([5,null,"text"])", true,
         R"([{"text":"[unsupported content]","type":"notice"},{"text":"[unsupported content]","type":"notice"},)"
         R"({"text":"[unsupported content]","type":"notice"}])"},
        {"content_parts", R"([{"type":7}])", true, R"([{"text":"[unsupported content]","type":"notice"}])"},
        {"content_parts", R"([{"type":"image","blob_id":"x"}])", true,
         R"([{"text":"[unsupported content]","type":"notice"}])"},
        {"content_parts", R"([{"type":"image","blob_id":1,"w":1.5}])", true,
         R"([{"text":"[unsupported content]","type":"notice"}])"},
        {"content_parts", R"([{"type":"text"}])", true, R"([{"text":"","type":"text"}])"},
        {"content_parts", R"([{"type":"notice","text":"n"}])", true, R"([{"text":"n","type":"notice"}])"},
        {"content_parts",
         R"([{"type":"file","blob_id":3,"mime":"m","size":4,"filename":"f","w":5,"h":6,"dur":7,"thumb_id":8}])", true,
         R"([{"blob_id":3,"filename":"f","mime":"m","size":4,"type":"file"}])"},
        {"content_parts", R"([{"type":"image","blob_id":1,"thumb_id":0}])", true,
         R"([{"alt":"","blob_id":1,"h":0,"mime":"","size":0,"type":"image","w":0}])"},
        {"content_parts", R"([{"type":"gif","blob_id":1,"dur":-3,"title":"t","thumb_id":2}])", true,
         R"([{"blob_id":1,"dur":-3,"h":0,"mime":"","size":0,"thumb_id":2,"title":"t","type":"gif","w":0}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + ": " + c.text);
        std::string read;
        // An unknown reader name would throw here, so every name in the table must match an entry
        // in all_readers.
        EXPECT_EQ(reader(c.reader)(c.text, read), c.ok);
        // The printed fields are compared even on refusal. This pins partial writes, such as
        // blob_reason keeping blob id 9 when reason has the wrong type.
        EXPECT_EQ(read, c.read);
    }
}

// A non-array or non-JSON input is refused and leaves the vector as it was, while a valid empty
// array clears it.
TEST(PayloadReaders, ContentPartsLeavesOutputAloneOnNonArray) {
    std::vector<ContentPart> parts = {TextPart{"keep"}};
    EXPECT_FALSE(parse_content_parts("{\"type\":\"text\"}", parts));
    EXPECT_FALSE(parse_content_parts("not json", parts));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parse_content_parts("[]", parts));
    EXPECT_TRUE(parts.empty());
}

// A non-array parts value is skipped without refusing the message and keeps the earlier parts, but
// an empty array replaces them.
TEST(PayloadReaders, ChatKeepsPartsWhenPayloadHasNone) {
    ChatPayload chat;
    chat.parts = {TextPart{"before"}};
    ASSERT_TRUE(parse_chat_message(R"({"msg_id":1,"parts":7})", chat));
    ASSERT_EQ(chat.parts.size(), 1u);
    ASSERT_TRUE(parse_chat_message(R"({"msg_id":1,"parts":[]})", chat));
    EXPECT_TRUE(chat.parts.empty());
}

// An unknown type reads as a NoticePart with fixed text, so writing it back gives a notice rather
// than the unknown part.
TEST(PayloadReaders, UnsupportedPartWritesBackAsNotice) {
    std::vector<ContentPart> parts;
    ASSERT_TRUE(parse_content_parts(R"([{"type":"sticker","id":4}])", parts));
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<NoticePart>(parts[0]));
    EXPECT_EQ(std::get<NoticePart>(parts[0]).text, "[unsupported content]");
}

}  // namespace
