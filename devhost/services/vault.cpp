/*
 * Keeps secrets by (namespace, key) in a map that is saved as JSON, with each value in
 * hexadecimal. Every change rewrites the whole file, and a failed write undoes the change in
 * memory so the map and the file agree. Each operation first asks forced(), which answers with an
 * error while the file is broken, or with the answer a test injected. One host entry is answered
 * from kept_in_memory and refuses writes. Copies handed to plug-ins are tracked by their address
 * in values_ and are wiped and freed by take_back, by forget (as a fault) or by the destructor.
 */
#include "devhost/services/vault.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>

#include "devhost/base/plugin.h"
#include "devhost/base/text_quote.h"
#include "devhost/services/service_context.h"
#include "plugin_support/hex_digit.h"
#include "plugin_support/vault.h"

namespace kelvane::devhost {
namespace {

using nlohmann::json;

// Nothing there: a delete that finds nothing gives its caller a reason to name.
VaultResult absent(VaultOp op) {
    // Code 0: only a remove carries a reason, because a get or has that finds nothing is a normal
    // answer.
    return VaultResult{0, {}, op == VaultOp::remove ? "no such key" : "", false};
}

// Values are kept as hexadecimal in the file so any byte string survives JSON.
std::string to_hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Two lowercase digits per byte, high nibble first: byte 167 becomes "a7".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> from_hex(std::string_view hex) {
    // An odd length cannot be whole bytes.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
        // A negative hex_value marks a character that is not a hex digit, and then the whole value
        // is refused.
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "4f": 4 * 16 + 15 = 79.
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

VaultResult error(std::string text) {
    return VaultResult{-1, {}, std::move(text), false};
}

constexpr const char* kHostEntryIsReadOnly = "this entry is the host's own: it says how the vault is kept";

}  // namespace

void release_secret_copy(char* value) {
    if (!value) return;
    // The wipe writes through a volatile pointer so the stores are not dropped as dead just before
    // the free; a null pointer is ignored.
    volatile char* p = value;
    for (size_t i = 0, n = std::strlen(value); i < n; ++i) p[i] = 0;
    std::free(value);
}

char* make_secret_copy(const std::string& value) {
    // The extra byte holds the terminating NUL, which memcpy copies from c_str along with the
    // text.
    auto* copy = static_cast<char*>(std::malloc(value.size() + 1));
    if (copy) std::memcpy(copy, value.c_str(), value.size() + 1);
    return copy;
}

Vault::Vault(std::string file_path) : file_(std::move(file_path)) {}

Vault::~Vault() {
    // Copies still out when the host goes: nobody can release them any more.
    for (VaultValue* v : values_.records()) release_secret_copy(reinterpret_cast<char*>(v->id));
}

bool Vault::load(std::string* err) {
    return file_.load(err, [&](const std::string& text) -> std::string {
        if (text.empty()) return file_.path() + " is empty, not a vault file";
        // With exceptions off, bad JSON parses to a discarded value that is not an object, so it
        // is reported as not a vault file.
        json j = json::parse(text, nullptr, false);
        const json* list = j.is_object() && j.contains("entries") ? &j["entries"] : nullptr;
        if (!list || !list->is_array()) return file_.path() + " is not a vault file";
        // Entries are read into a local map and moved into entries_ only when every entry is
        // valid; a bad file leaves the current entries as they were. A repeated (namespace, key)
        // keeps the later value.
        std::map<std::pair<std::string, std::string>, std::string, std::less<>> read;
        for (const json& e : *list) {
            if (!e.is_object() || !e.contains("namespace") || !e.contains("key") || !e.contains("value_hex") ||
                !e["namespace"].is_string() || !e["key"].is_string() || !e["value_hex"].is_string()) {
                return file_.path() + " holds a malformed entry";
            }
            auto value = from_hex(e["value_hex"].get<std::string>());
            if (!value) return file_.path() + " holds a malformed value";
            read[{e["namespace"].get<std::string>(), e["key"].get<std::string>()}] = *value;
        }
        entries_ = std::move(read);
        return {};
    });
}

void Vault::start(ServiceContext& context) {
    context_ = &context;
    std::string why;
    // On failure the reason becomes a start-up problem; a file others can read also gets the chmod
    // advice.
    if (load(&why)) return;
    // As with the configuration file: the reason alone does not say what
    // follows from it, nor how to mend it.
    if (file_.open_to_others()) why += ": no secret in it can be read and none will be kept; " + fix();
    context.report_startup_problem("vault: " + why);
}

std::string Vault::fix() const {
    return file_.open_to_others() ? "to use it: chmod 600 " + shell_word(file_.path()) : std::string();
}

std::string Vault::unavailable() const {
    // A plug-in passes this on to the person, who should not need the host's
    // own standard error to learn how to mend it.
    const std::string how = fix();
    // Example: "vault unavailable: <reason>; to use it: chmod 600 <path>"; the part after the
    // semicolon appears only when fix has something to say.
    return "vault unavailable: " + file_.broken() + (how.empty() ? "" : "; " + how);
}

bool Vault::is_host_entry(std::string_view ns, std::string_view key) {
    return ns == kHostVaultNamespace && key == kVaultKeptInMemoryKey;
}

bool Vault::kept_in_memory() const {
    return file_.path().empty();
}

bool Vault::save(std::string* err) const {
    json list = json::array();
    for (const auto& [k, v] : entries_) {
        list.push_back({{"namespace", k.first}, {"key", k.second}, {"value_hex", to_hex(v)}});
    }
    json doc = {{"version", 1}, {"entries", list}};
    // The JSON is compact, with non-ASCII text kept as it is; invalid UTF-8 in a namespace or key
    // is replaced rather than thrown on, and values are always hex.
    return file_.write(doc.dump(-1, ' ', false, json::error_handler_t::replace), err);
}

void Vault::force(VaultOp op, VaultForce how) {
    forced_[op] = how;
}

void Vault::clear_forced() {
    forced_.clear();
    // This also clears the broken state, so a vault whose load failed answers normally again.
    file_.clear_broken();
}

std::optional<VaultResult> Vault::forced(VaultOp op) const {
    // A broken file outranks any injected answer.
    if (!file_.broken().empty()) return error(unavailable());
    auto it = forced_.find(op);
    if (it == forced_.end() || it->second == VaultForce::none) return std::nullopt;
    // "Absent" has no meaning for a write: a write that cannot land is an error.
    VaultResult r = it->second == VaultForce::error || op == VaultOp::set ? error("vault failure injected by the test")
                                                                          : absent(op);
    r.injected = true;
    return r;
}

VaultResult Vault::set(std::string_view ns, std::string_view key, std::string_view value) {
    if (auto f = forced(VaultOp::set)) return *f;
    if (is_host_entry(ns, key)) return error(kHostEntryIsReadOnly);
    std::pair<std::string, std::string> k{std::string(ns), std::string(key)};
    auto old = entries_.find(k);
    std::optional<std::string> previous;
    // The old value is kept so a failed save can put it back.
    if (old != entries_.end()) previous = old->second;
    entries_[k] = std::string(value);
    std::string why;
    if (!save(&why)) {
        // Restores the earlier value, or drops a key that was new, so memory matches the file that
        // is still on disk.
        if (previous) entries_[k] = *previous;
        else entries_.erase(k);
        return error(why);
    }
    return VaultResult{1, {}, {}, false};
}

VaultResult Vault::get(std::string_view ns, std::string_view key) const {
    if (auto f = forced(VaultOp::get)) return *f;
    // The host entry reads "1" while the vault is in memory and is absent otherwise.
    if (is_host_entry(ns, key)) return kept_in_memory() ? VaultResult{1, "1", {}, false} : absent(VaultOp::get);
    auto it = entries_.find(std::pair<std::string, std::string>{std::string(ns), std::string(key)});
    if (it == entries_.end()) return VaultResult{0, {}, {}, false};
    return VaultResult{1, it->second, {}, false};
}

VaultResult Vault::has(std::string_view ns, std::string_view key) const {
    if (auto f = forced(VaultOp::has)) return *f;
    if (is_host_entry(ns, key)) return VaultResult{kept_in_memory() ? 1 : 0, {}, {}, false};
    return VaultResult{peek(ns, key) ? 1 : 0, {}, {}, false};
}

VaultResult Vault::remove(std::string_view ns, std::string_view key) {
    if (auto f = forced(VaultOp::remove)) return *f;
    if (is_host_entry(ns, key)) return error(kHostEntryIsReadOnly);
    auto it = entries_.find(std::pair<std::string, std::string>{std::string(ns), std::string(key)});
    if (it == entries_.end()) return absent(VaultOp::remove);
    // Copied before the erase so a failed save can reinsert it.
    std::string previous = it->second;
    entries_.erase(it);
    std::string why;
    if (!save(&why)) {
        entries_[{std::string(ns), std::string(key)}] = previous;
        return error(why);
    }
    return VaultResult{1, {}, {}, false};
}

std::optional<std::string> Vault::peek(std::string_view ns, std::string_view key) const {
    auto it = entries_.find(std::pair<std::string, std::string>{std::string(ns), std::string(key)});
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

char* Vault::hand_out(Plugin* owner, const std::string& value) {
    char* copy = make_secret_copy(value);
    // Registered under its own address, so take_back can find it from the pointer the plug-in
    // gives back.
    if (copy) values_.add_as(reinterpret_cast<uintptr_t>(copy), owner);
    return copy;
}

VaultFree Vault::take_back(char* value, const Plugin** owner) {
    auto id = reinterpret_cast<uintptr_t>(value);
    const VaultValue* v = values_.find(id);
    // Not ours (or freed already): releasing it would corrupt the heap.
    if (!v) return values_.was_removed(id) ? VaultFree::released_already : VaultFree::not_handed_out;
    if (owner) *owner = v->owner;
    values_.remove(id);
    release_secret_copy(value);
    return VaultFree::released;
}

void Vault::forget(Plugin& plugin) {
    size_t n =
        values_.remove_owned_by(&plugin, [](VaultValue& v) { release_secret_copy(reinterpret_cast<char*>(v.id)); });
    if (n > 0 && context_) context_->fault(&plugin, "vault_free", std::to_string(n) + " vault value(s) never released");
}

std::vector<std::string> Vault::dump() const {
    std::vector<std::string> out;
    // Only names and owners are listed; no secret value reaches the dump.
    if (!file_.broken().empty()) out.push_back("unavailable: " + file_.broken());
    for (const auto& [k, v] : entries_) out.push_back("entry " + quote_text(k.first) + " " + quote_text(k.second));
    for (const VaultValue* v : values_.records()) out.push_back("value handed out to " + v->owner->name());
    return out;
}

}  // namespace kelvane::devhost
