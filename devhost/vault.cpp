/*
 * Maps (namespace, key) pairs to values, optionally mirrored to a private JSON file in which
 * values are stored as hex. load fills the map. set and remove change the map, rewrite the whole
 * file and undo the map change if the write fails, so memory and file stay in step. Every
 * operation first asks forced(), which returns an error while broken_ records a load failure, or
 * returns an answer injected by force(); clear_forced resets both. Values copied for plug-ins are
 * malloc'd and are zeroed before they are freed.
 */
#include "devhost/vault.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>

#include "platform/private_file.h"

namespace kelvane::devhost {
namespace {

using nlohmann::json;

// Values are kept as hexadecimal in the file so any byte string survives JSON.
std::string to_hex(std::string_view bytes) {
    // Each byte becomes two lowercase digits, high nibble first, so the output is exactly twice
    // the input length.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The inverse of to_hex. It accepts only lowercase digits and an even length, and any other
// character fails the whole decode.
std::optional<std::string> from_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// A result with code -1 and the given message.
VaultResult error(std::string text) { return VaultResult{-1, {}, std::move(text)}; }

}  // namespace

void release_secret_copy(char* value) {
    if (!value) return;
    // Writing through a volatile pointer keeps the compiler from removing the zeroing as dead
    // stores before free. Only bytes up to the first NUL are wiped, so the value must come from
    // make_secret_copy.
    volatile char* p = value;
    for (size_t i = 0, n = std::strlen(value); i < n; ++i) p[i] = 0;
    std::free(value);
}

char* make_secret_copy(const std::string& value) {
    // Copies the terminator too, so that release_secret_copy's strlen covers the whole value.
    auto* copy = static_cast<char*>(std::malloc(value.size() + 1));
    if (copy) std::memcpy(copy, value.c_str(), value.size() + 1);
    return copy;
}

Vault::Vault(std::string file_path) : file_path_(std::move(file_path)) {}

// An empty path, or a missing file, loads as an empty vault. Any failure sets broken_, which makes
// every later operation fail until clear_forced.
bool Vault::load(std::string* err) {
    if (file_path_.empty()) return true;
    std::string text, why;
    switch (platform::read_private_file(file_path_, text, &why)) {
    case platform::PrivateRead::Missing: return true;
    case platform::PrivateRead::Failed:
        broken_ = why;
        if (err) *err = why;
        return false;
    case platform::PrivateRead::Ok: break;
    }
    // Parsing with exceptions off yields a discarded value for bad JSON, and that value fails the
    // is_object test.
    json j = json::parse(text, nullptr, false);
    const json* list = j.is_object() && j.contains("entries") ? &j["entries"] : nullptr;
    if (!list || !list->is_array()) {
        broken_ = file_path_ + " is not a vault file";
        if (err) *err = broken_;
        return false;
    }
    for (const json& e : *list) {
        if (!e.is_object() || !e.contains("namespace") || !e.contains("key") || !e.contains("value_hex") ||
            !e["namespace"].is_string() || !e["key"].is_string() || !e["value_hex"].is_string()) {
            broken_ = file_path_ + " holds a malformed entry";
            break;
        }
        auto value = from_hex(e["value_hex"].get<std::string>());
        if (!value) {
            broken_ = file_path_ + " holds a malformed value";
            break;
        }
        // A later entry with the same pair overwrites an earlier one.
        entries_[{e["namespace"].get<std::string>(), e["key"].get<std::string>()}] = *value;
    }
    // A single bad entry discards the entries loaded before it too, so a broken file never leaves
    // a partial vault.
    if (!broken_.empty()) {
        entries_.clear();
        if (err) *err = broken_;
        return false;
    }
    return true;
}

bool Vault::save(std::string* err) const {
    if (file_path_.empty()) return true;
    json list = json::array();
    for (const auto& [k, v] : entries_) {
        list.push_back({{"namespace", k.first}, {"key", k.second}, {"value_hex", to_hex(v)}});
    }
    json doc = {{"version", 1}, {"entries", list}};
    // The replace handler swaps invalid UTF-8 in namespaces or keys for a substitute instead of
    // throwing. Values are hex and never contain such bytes.
    return platform::write_private_file(file_path_, doc.dump(-1, ' ', false, json::error_handler_t::replace), err);
}

void Vault::force(VaultOp op, VaultForce how) { forced_[op] = how; }

void Vault::clear_forced() {
    forced_.clear();
    broken_.clear();
}

// broken_ is checked first, so a failed load overrides any forced answer. An injected "absent"
// gives code 0 for get, has and remove.
std::optional<VaultResult> Vault::forced(VaultOp op) const {
    if (!broken_.empty()) return error("vault unavailable: " + broken_);
    auto it = forced_.find(op);
    if (it == forced_.end() || it->second == VaultForce::none) return std::nullopt;
    // "Absent" has no meaning for a write: a write that cannot land is an error.
    if (it->second == VaultForce::error || op == VaultOp::set) return error("vault failure injected by the test");
    return VaultResult{0, {}, {}};
}

// Keeps the old value so that a failed save can restore it, or can erase a new key, leaving the
// map as it was before the call.
VaultResult Vault::set(std::string_view ns, std::string_view key, std::string_view value) {
    if (auto f = forced(VaultOp::set)) return *f;
    std::pair<std::string, std::string> k{std::string(ns), std::string(key)};
    auto old = entries_.find(k);
    std::optional<std::string> previous;
    if (old != entries_.end()) previous = old->second;
    entries_[k] = std::string(value);
    std::string why;
    if (!save(&why)) {
        if (previous) entries_[k] = *previous;
        else entries_.erase(k);
        return error(why);
    }
    return VaultResult{1, {}, {}};
}

VaultResult Vault::get(std::string_view ns, std::string_view key) const {
    if (auto f = forced(VaultOp::get)) return *f;
    auto it = entries_.find(std::pair<std::string, std::string>{std::string(ns), std::string(key)});
    if (it == entries_.end()) return VaultResult{0, {}, {}};
    return VaultResult{1, it->second, {}};
}

VaultResult Vault::has(std::string_view ns, std::string_view key) const {
    if (auto f = forced(VaultOp::has)) return *f;
    return VaultResult{peek(ns, key) ? 1 : 0, {}, {}};
}

// A missing key returns 0 without writing the file. A failed save puts the removed value back.
VaultResult Vault::remove(std::string_view ns, std::string_view key) {
    if (auto f = forced(VaultOp::remove)) return *f;
    auto it = entries_.find(std::pair<std::string, std::string>{std::string(ns), std::string(key)});
    if (it == entries_.end()) return VaultResult{0, {}, {}};
    std::string previous = it->second;
    entries_.erase(it);
    std::string why;
    if (!save(&why)) {
        entries_[{std::string(ns), std::string(key)}] = previous;
        return error(why);
    }
    return VaultResult{1, {}, {}};
}

// Reads the map directly, bypassing forced answers and broken_.
std::optional<std::string> Vault::peek(std::string_view ns, std::string_view key) const {
    auto it = entries_.find(std::pair<std::string, std::string>{std::string(ns), std::string(key)});
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kelvane::devhost
