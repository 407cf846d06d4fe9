/*
 * Builds and parses the JSON payloads of session frames. Each builder fills a Json object from its
 * struct and dumps it. Most parsers go through read_payload, which requires a JSON object, lets a
 * lambda read fields through FieldReader, and joins the reader's type and range flag with the
 * payload's own rule, usually a nonzero id or fixed hex lengths. Content parts travel as an array
 * of objects keyed by "type", converted by part_to_json and part_from_json. An unreadable element
 * becomes the unsupported notice instead of failing the whole message.
 */
#include "murmel/protocol/payload_codecs.h"

#include <variant>

#include "murmel/protocol/json_fields.h"
#include "plugin_support/overloaded.h"

namespace kelvane::plugin::murmel {

namespace {

// 64 hex characters encode the 32 bytes of a public key, a nonce or an ephemeral key.
constexpr size_t kHexKeyLength = 64;
// 128 hex characters encode a 64-byte signature.
constexpr size_t kHexSignatureLength = 128;

// Reads a payload that must be a JSON object: `fill` reads the fields and
// returns the payload's own validity rule; a field of the wrong type fails too.
template <typename Fill>
bool read_payload(std::string_view text, Fill fill) {
    const Json j = parse_json(text);
    if (j.is_discarded() || !j.is_object()) return false;
    FieldReader r(j);
    // fill always runs and writes its fields before ok is consulted. The output therefore holds
    // what was read even when the result is false.
    const bool valid = fill(r);
    return r.ok() && valid;
}

// Keys shared by image, gif and file parts. The dump sorts keys by bytes, so the order of these
// assignments does not affect the output.
Json attachment_common(const char* type, const Attachment& a) {
    Json j = Json::object();
    j["type"] = type;
    j["blob_id"] = a.blob_id;
    j["mime"] = a.mime;
    j["size"] = a.size;
    return j;
}

// What an image and a gif both carry: their size, and a thumbnail when they have one.
Json picture_common(const char* type, const Attachment& a) {
    Json j = attachment_common(type, a);
    j["w"] = a.width;
    j["h"] = a.height;
    // thumb_id is written only when nonzero. A reader that finds it missing gets 0, so a part
    // without a thumbnail survives the round trip.
    if (a.thumb_blob_id != 0) j["thumb_id"] = a.thumb_blob_id;
    return j;
}

Json part_to_json(const ContentPart& part) {
    // One handler per kind: a kind added to ContentPart does not compile
    // until it has a "type" and keys of its own here.
    return std::visit(Overloaded{
                          [](const TextPart& p) {
                              return Json{{"type", "text"}, {"text", p.text}};
                          },
                          [](const NoticePart& p) {
                              return Json{{"type", "notice"}, {"text", p.text}};
                          },
                          [](const ImagePart& p) {
                              Json j = picture_common("image", p.attachment);
                              // Attachment.text takes a different key per kind: "alt" for an
                              // image, "title" for a gif and "filename" for a file. part_from_json
                              // reads it back under the same key.
                              j["alt"] = p.attachment.text;
                              return j;
                          },
                          [](const GifPart& p) {
                              Json j = picture_common("gif", p.attachment);
                              j["dur"] = p.attachment.duration_ms;
                              j["title"] = p.attachment.text;
                              return j;
                          },
                          [](const FilePart& p) {
                              Json j = attachment_common("file", p.attachment);
                              j["filename"] = p.attachment.text;
                              return j;
                          },
                      },
                      part);
}

Json parts_to_json(const std::vector<ContentPart>& parts) {
    Json array = Json::array();
    for (const auto& part : parts) array.push_back(part_to_json(part));
    return array;
}

// Each unreadable element becomes this one notice, so a message with, say, one bad element still
// keeps its other parts.
ContentPart unsupported_part() {
    return NoticePart{kUnsupportedContentText};
}

ContentPart part_from_json(const Json& element) {
    if (!element.is_object()) return unsupported_part();
    FieldReader r(element);
    std::string type;
    r.text("type", type);
    // A missing "type" leaves ok true and an empty type, which matches no branch and keeps the
    // notice. A "type" that is not a string returns the notice here.
    if (!r.ok()) return unsupported_part();
    // An unknown type such as "poll" matches no branch and keeps this default.
    ContentPart part = unsupported_part();
    if (type == "text" || type == "notice") {
        std::string text;
        // A missing "text" gives an empty text or notice part, not an error.
        r.text("text", text);
        if (type == "text") {
            part = TextPart{std::move(text)};
        } else {
            part = NoticePart{std::move(text)};
        }
    } else if (type == "image" || type == "gif" || type == "file") {
        Attachment a;
        // Each integer read checks the JSON type and the target field's range. A string, or a
        // number that does not fit the field, sets ok false, and the final check then discards the
        // part.
        r.integer("blob_id", a.blob_id);
        r.text("mime", a.mime);
        r.integer("size", a.size);
        if (type == "image") {
            r.integer("w", a.width);
            r.integer("h", a.height);
            r.integer("thumb_id", a.thumb_blob_id);
            r.text("alt", a.text);
            part = ImagePart{std::move(a)};
        } else if (type == "gif") {
            r.integer("w", a.width);
            r.integer("h", a.height);
            r.integer("dur", a.duration_ms);
            r.integer("thumb_id", a.thumb_blob_id);
            r.text("title", a.text);
            part = GifPart{std::move(a)};
        } else {
            r.text("filename", a.text);
            part = FilePart{std::move(a)};
        }
    }
    // A part whose known keys hold the wrong JSON types is shown as unsupported
    // rather than with half its values.
    return r.ok() ? part : unsupported_part();
}

// `out` is cleared first and each element adds exactly one part, so the part count always equals
// the array's element count.
void parts_from_json(const Json& array, std::vector<ContentPart>& out) {
    out.clear();
    out.reserve(array.size());
    for (const auto& element : array) out.push_back(part_from_json(element));
}

// The fields auth_hello and auth_response share.
template <typename Auth>
void read_auth_common(FieldReader& r, Auth& out) {
    // A missing "v" defaults to 1 and passes auth_common_valid. A present "v" other than 1 fails
    // that check, and a value above 255 fails the uint8_t range read.
    r.integer<uint8_t>("v", out.v, 1);
    r.text("name", out.name);
    r.text("pk", out.pk);
    r.text("nonce", out.nonce);
    r.text("epk", out.epk);
    r.integer("caps", out.caps);
    r.text("fp", out.fp);
}

template <typename Auth>
bool auth_common_valid(const Auth& a) {
    // Only the lengths of pk, nonce and epk are checked, not that they are hex. name, caps and fp
    // may hold anything of the right JSON type.
    return a.v == 1 && a.pk.size() == kHexKeyLength && a.nonce.size() == kHexKeyLength && a.epk.size() == kHexKeyLength;
}

template <typename Auth>
Json write_auth_common(const Auth& a) {
    Json j = Json::object();
    j["v"] = a.v;
    j["name"] = a.name;
    j["pk"] = a.pk;
    j["nonce"] = a.nonce;
    j["epk"] = a.epk;
    j["caps"] = a.caps;
    j["fp"] = a.fp;
    return j;
}

// Reads the single integer member of a payload such as {"msg_id":N}.
bool parse_single_id(std::string_view text, const char* key, uint64_t& out) {
    // `out` is zeroed first, so a missing key reads as 0, which the rule rejects: an id of 0 is
    // never valid.
    out = 0;
    return read_payload(text, [&](FieldReader& r) {
        r.integer(key, out);
        return out != 0;
    });
}

Json write_typing_ids(const TypingPayload& typing) {
    Json j = Json::object();
    j["conv_id"] = typing.conv_id;
    j["node_id"] = typing.node_id;
    return j;
}

void read_typing_ids(FieldReader& r, TypingPayload& out) {
    r.integer("conv_id", out.conv_id);
    r.integer("node_id", out.node_id);
}

// Serves both ack's msg_id and the blob_id payload, for example {"msg_id":42}.
std::string build_single_id(const char* key, uint64_t id) {
    Json j = Json::object();
    j[key] = id;
    return dump_json(j);
}

}  // namespace

const char* message_kind_name(int32_t kind) {
    // Any number other than the system and command-result kinds is written as "normal". An unknown
    // kind therefore reads back as kMessageNormal.
    switch (kind) {
        case kMessageSystem:
            return "system";
        case kMessageCommandResult:
            return "command_result";
        default:
            return "normal";
    }
}

int32_t message_kind_from_name(std::string_view name) {
    if (name == "system") return kMessageSystem;
    if (name == "command_result") return kMessageCommandResult;
    return kMessageNormal;
}

std::string build_auth_hello(const AuthHello& hello) {
    Json j = write_auth_common(hello);
    j["tcp_port"] = hello.tcp_port;
    return dump_json(j);
}

std::string build_auth_response(const AuthResponse& response) {
    Json j = write_auth_common(response);
    j["sig"] = response.sig;
    return dump_json(j);
}

std::string build_auth_complete(std::string_view sig) {
    Json j = Json::object();
    j["sig"] = std::string(sig);
    return dump_json(j);
}

ChatPayload chat_payload_of(const ChatMessage& message) {
    ChatPayload chat;
    chat.msg_id = message.id;
    chat.conv_id = message.conversation_id;
    chat.kind = message.kind;
    chat.parts = message.parts;
    chat.ts = static_cast<uint64_t>(message.created_at_ms);
    return chat;
}

std::string build_chat_message(const ChatPayload& chat) {
    Json j = Json::object();
    j["msg_id"] = chat.msg_id;
    j["conv_id"] = chat.conv_id;
    // The kind travels as its name, so the receiver maps it with message_kind_from_name rather
    // than trusting a number.
    j["kind"] = message_kind_name(chat.kind);
    j["parts"] = parts_to_json(chat.parts);
    j["ts"] = chat.ts;
    return dump_json(j);
}

std::string build_ack(uint64_t msg_id) {
    return build_single_id("msg_id", msg_id);
}

std::string build_typing_start(const TypingPayload& typing) {
    Json j = write_typing_ids(typing);
    j["display_name"] = typing.display_name;
    return dump_json(j);
}

std::string build_typing_stop(const TypingPayload& typing) {
    return dump_json(write_typing_ids(typing));
}

std::string build_blob_offer(const BlobOffer& offer) {
    Json j = Json::object();
    j["msg_id"] = offer.msg_id;
    j["conv_id"] = offer.conv_id;
    j["blob_id"] = offer.blob_id;
    j["filename"] = offer.filename;
    j["mime_type"] = offer.mime_type;
    j["byte_size"] = offer.byte_size;
    j["width"] = offer.width;
    j["height"] = offer.height;
    j["duration_ms"] = offer.duration_ms;
    return dump_json(j);
}

std::string build_blob_id(uint64_t blob_id) {
    return build_single_id("blob_id", blob_id);
}

std::string build_blob_reason(const BlobReason& reason) {
    Json j = Json::object();
    j["blob_id"] = reason.blob_id;
    j["reason"] = reason.reason;
    return dump_json(j);
}

std::string build_content_parts(const std::vector<ContentPart>& parts) {
    return dump_json(parts_to_json(parts));
}

std::string build_goodbye_reconnect() {
    return dump_json(Json{{"reconnect", true}});
}

bool parse_auth_hello(std::string_view text, AuthHello& out) {
    return read_payload(text, [&](FieldReader& r) {
        read_auth_common(r, out);
        // tcp_port appears only in the hello. A value above 65535 fails the uint16_t range read.
        r.integer("tcp_port", out.tcp_port);
        return auth_common_valid(out);
    });
}

bool parse_auth_response(std::string_view text, AuthResponse& out) {
    return read_payload(text, [&](FieldReader& r) {
        read_auth_common(r, out);
        r.text("sig", out.sig);
        // A response must also carry a sig of exactly 128 characters, on top of the hello's shared
        // rule.
        return auth_common_valid(out) && out.sig.size() == kHexSignatureLength;
    });
}

bool parse_auth_complete(std::string_view text, std::string& sig) {
    // `sig` is emptied first, so text that is not a JSON object leaves it empty.
    sig.clear();
    return read_payload(text, [&](FieldReader& r) {
        r.text("sig", sig);
        return sig.size() == kHexSignatureLength;
    });
}

bool parse_chat_message(std::string_view text, ChatPayload& out) {
    return read_payload(text, [&](FieldReader& r) {
        r.integer("msg_id", out.msg_id);
        r.integer("conv_id", out.conv_id);
        std::string kind;
        r.text("kind", kind);
        // A missing kind gives an empty name and therefore normal. A non-string kind also reads as
        // normal but sets ok false, so the parse fails.
        out.kind = message_kind_from_name(kind);
        // A missing "parts", or one that is not an array, leaves out.parts as it was and does not
        // fail the message.
        if (const Json* parts = r.find("parts"); parts != nullptr && parts->is_array()) {
            parts_from_json(*parts, out.parts);
        }
        r.integer("ts", out.ts);
        // Only msg_id must be nonzero; a conv_id of 0 or a missing ts is accepted.
        return out.msg_id != 0;
    });
}

bool parse_ack(std::string_view text, uint64_t& msg_id) {
    return parse_single_id(text, "msg_id", msg_id);
}

bool parse_typing_start(std::string_view text, TypingPayload& out) {
    return read_payload(text, [&](FieldReader& r) {
        read_typing_ids(r, out);
        r.text("display_name", out.display_name);
        // Typing payloads have no validity rule beyond field types: {} passes with both ids 0.
        return true;
    });
}

bool parse_typing_stop(std::string_view text, TypingPayload& out) {
    return read_payload(text, [&](FieldReader& r) {
        read_typing_ids(r, out);
        return true;
    });
}

bool parse_blob_offer(std::string_view text, BlobOffer& out) {
    return read_payload(text, [&](FieldReader& r) {
        r.integer("msg_id", out.msg_id);
        r.integer("conv_id", out.conv_id);
        r.integer("blob_id", out.blob_id);
        r.text("filename", out.filename);
        r.text("mime_type", out.mime_type);
        r.integer("byte_size", out.byte_size);
        r.integer("width", out.width);
        r.integer("height", out.height);
        r.integer("duration_ms", out.duration_ms);
        // A nonzero blob_id is the only requirement; msg_id and conv_id may be 0.
        return out.blob_id != 0;
    });
}

bool parse_blob_id(std::string_view text, uint64_t& blob_id) {
    return parse_single_id(text, "blob_id", blob_id);
}

bool parse_blob_reason(std::string_view text, BlobReason& out) {
    return read_payload(text, [&](FieldReader& r) {
        r.integer("blob_id", out.blob_id);
        r.text("reason", out.reason);
        return out.blob_id != 0;
    });
}

bool goodbye_says_reconnect(std::string_view text) {
    // An empty payload is a plain goodbye. A payload that is not an object, lacks "reconnect",
    // holds a non-boolean such as 1, or holds false also means no reconnect.
    if (text.empty()) return false;
    const Json j = parse_json(text);
    if (j.is_discarded() || !j.is_object()) return false;
    const Json* reconnect = FieldReader(j).find("reconnect");
    return reconnect != nullptr && reconnect->is_boolean() && reconnect->get<bool>();
}

bool parse_content_parts(std::string_view text, std::vector<ContentPart>& out) {
    const Json j = parse_json(text);
    // The array check comes before parts_from_json clears `out`, so a failure leaves `out`
    // untouched.
    if (j.is_discarded() || !j.is_array()) return false;
    parts_from_json(j, out);
    return true;
}

}  // namespace kelvane::plugin::murmel
