#include "rivulo/web/access_token_reply.h"

#include <nlohmann/json.hpp>

#include "platform/wipe_memory.h"

namespace kelvane::plugin::rivulo {

TokenReply read_access_token(const std::string& body, std::string& token) {
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false, false);
    if (parsed.is_discarded() || !parsed.is_object()) return TokenReply::malformed;
    const auto member = parsed.find("access_token");
    // Any other type of "access_token" would abort the JSON library's read.
    if (member == parsed.end() || !member->is_string()) return TokenReply::malformed;
    std::string& text = member->get_ref<std::string&>();
    if (text.empty()) return TokenReply::empty;
    token.assign(text);
    // The parsed answer's copy is wiped before it goes: the caller's is the only one left.
    platform::wipe_memory(text.data(), text.size());
    return TokenReply::token;
}

}  // namespace kelvane::plugin::rivulo
