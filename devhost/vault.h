#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvane::devhost {

enum class VaultOp { set, get, has, remove };
// What a test can make the vault answer instead of the truth.
enum class VaultForce { none, error, absent };

struct VaultResult {
    int32_t code = 0;     // set/delete: 1 done; get/has: 1 found, 0 absent; -1 error
    std::string value;    // get: the value when found
    std::string error;    // -1: what went wrong
};

// Wipes and frees a value copy handed out to a plug-in (malloc'd).
void release_secret_copy(char* value);
// A malloc'd copy of a secret for a plug-in; null when memory runs out.
char* make_secret_copy(const std::string& value);

// (namespace, key) -> secret value, in memory or in a file only the user can
// read (written whole on every change, see write_private_file).
class Vault {
public:
    // An empty path keeps the vault in memory.
    explicit Vault(std::string file_path = {});

    // Reads the file; a missing file is an empty vault. On failure the vault
    // answers every call with an error until a test clears it.
    bool load(std::string* error);

    VaultResult set(std::string_view ns, std::string_view key, std::string_view value);
    VaultResult get(std::string_view ns, std::string_view key) const;
    VaultResult has(std::string_view ns, std::string_view key) const;
    VaultResult remove(std::string_view ns, std::string_view key);

    void force(VaultOp op, VaultForce how);
    void clear_forced();

    // For tests: the stored value without going through a plug-in.
    std::optional<std::string> peek(std::string_view ns, std::string_view key) const;
    size_t size() const { return entries_.size(); }

private:
    std::optional<VaultResult> forced(VaultOp op) const;
    bool save(std::string* error) const;

    std::string file_path_;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> entries_;
    std::map<VaultOp, VaultForce> forced_;
    std::string broken_;  // why the file could not be read; empty when fine
};

}  // namespace kelvane::devhost
