#include "murmel/plugin/saved_state.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "plugin_support/json_key_search.h"

namespace kelvane::plugin::murmel {

namespace {

// Position just past "key", the next colon anywhere after it and any blanks
// and line breaks (JsonKeyMatch::next_colon), or nullptr.
const char* value_start(const char* text, const char* key) {
    if (text == nullptr || key == nullptr) return nullptr;
    const std::optional<size_t> at = find_json_key_value(text, key, JsonKeyMatch::next_colon);
    if (!at) return nullptr;
    const char* p = text + *at;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    return p;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// A value that is exactly a key's name gets its first letter as \u00XX, so
// that the key readers never take the value for the key.
std::string state_string_value(std::string_view text) {
    std::string out = escape_state_string(text);
    for (const char* key : {"room", "scroll_offset", "draft", "cursor_byte", "draft_conversation"}) {
        if (text != key) continue;
        char first[8];
        std::snprintf(first, sizeof first, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(text[0])));
        out.replace(0, 1, first);
        break;
    }
    return out;
}

}  // namespace

std::string escape_state_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                // Never \": the readers find a key by its quoted name, which a
                // value holding that name in quotes would otherwise show them.
                out += "\\u0022";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x",
                                  static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += buffer;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

std::string build_panel_state_json(const ChatModel& model, const std::string& draft, int32_t cursor) {
    std::string text = "{\"room\":\"" + state_string_value(model.config().room) +
                       "\",\"scroll_offset\":" + std::to_string(model.scroll_offset());
    if (!draft.empty()) {
        text += ",\"draft\":\"" + state_string_value(draft) + "\",\"cursor_byte\":" + std::to_string(cursor);
        if (model.selected_conversation_id() != 0)
            text += ",\"draft_conversation\":" + std::to_string(model.selected_conversation_id());
    }
    return text + "}";
}

bool state_json_get_string(const char* text, const char* key, std::string* out) {
    if (out == nullptr) return false;
    const char* p = value_start(text, key);
    if (p == nullptr || *p != '"') return false;
    ++p;
    std::string value;
    while (*p != '\0') {
        if (*p == '"') {
            *out = std::move(value);
            return true;
        }
        if (*p == '\\' && p[1] != '\0') {
            const char e = p[1];
            p += 2;
            switch (e) {
                case 'n':
                    value.push_back('\n');
                    break;
                case 'r':
                    value.push_back('\r');
                    break;
                case 't':
                    value.push_back('\t');
                    break;
                case 'u': {
                    uint32_t code = 0;
                    int digits = 0;
                    while (digits < 4 && hex_value(p[digits]) >= 0) {
                        code = code * 16 + static_cast<uint32_t>(hex_value(p[digits]));
                        ++digits;
                    }
                    if (digits == 4) {
                        append_utf8(value, code);
                        p += 4;
                    } else {
                        value.push_back('u');
                    }
                    break;
                }
                default:
                    value.push_back(e);
            }
            continue;
        }
        value.push_back(*p++);
    }
    return false;
}

bool state_json_get_int(const char* text, const char* key, uint64_t* out) {
    if (out == nullptr) return false;
    const char* p = value_start(text, key);
    if (p == nullptr) return false;
    *out = std::strtoull(p, nullptr, 10);
    return true;
}

}  // namespace kelvane::plugin::murmel
