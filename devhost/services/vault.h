#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devhost/base/profile_file.h"
#include "devhost/services/handle_table.h"
#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

enum class VaultOp { set, get, has, remove };
// What a test can make the vault answer instead of the truth.
enum class VaultForce { none, error, absent };

struct VaultResult {
    int32_t code = 0;       // set/delete: 1 done; get/has: 1 found, 0 absent; -1 error
    std::string value;      // get: the value when found
    std::string error;      // -1: what went wrong; delete: 0, nothing to delete
    bool injected = false;  // the answer was forced by a test
};

// A copy of a secret handed to a plug-in by vault_get, until vault_free; its
// id is the copy's address.
struct VaultValue {
    uintptr_t id = 0;
    Plugin* owner = nullptr;
};

enum class VaultFree { released, not_handed_out, released_already };

// Wipes and frees a value copy handed out to a plug-in (malloc'd).
void release_secret_copy(char* value);
// A malloc'd copy of a secret for a plug-in; null when memory runs out.
char* make_secret_copy(const std::string& value);

// (namespace, key) -> secret value, in memory or in a file only the user can
// read (written whole on every change, see write_private_file), and the
// copies handed out to plug-ins. One entry is the host's own and read-only:
// (kHostVaultNamespace, kVaultKeptInMemoryKey) is there when the vault is kept
// in memory, so a plug-in can tell the person that its secrets go at quit.
class Vault : public Service {
public:
    // An empty path keeps the vault in memory.
    explicit Vault(std::string file_path = {});
    ~Vault() override;
    Vault(const Vault&) = delete;
    Vault& operator=(const Vault&) = delete;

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

    // A copy of `value` for `owner` to give back through vault_free; null when memory runs out.
    char* hand_out(Plugin* owner, const std::string& value);
    // Wipes and frees a handed-out copy; `owner` receives the plug-in it was handed to.
    VaultFree take_back(char* value, const Plugin** owner);
    const HandleTable<VaultValue, uintptr_t>& values() const { return values_; }

    // ---- Service ----
    const char* name() const override { return "vault"; }
    void start(ServiceContext& context) override;  // load(); copies kept past shutdown become faults
    // Copies the plug-in still holds are wiped and freed, as a fault: it is done calling the host.
    void forget(Plugin& plugin) override;
    size_t count_owned_by(const Plugin* owner) const override { return values_.count_owned_by(owner); }
    std::vector<std::string> dump() const override;  // names only, never a value

    // Kept in memory only: everything in it goes when the host quits.
    bool kept_in_memory() const;
    // The file it is kept in; empty when kept in memory.
    const std::string& file_path() const { return file_.path(); }

private:
    static bool is_host_entry(std::string_view ns, std::string_view key);
    // How to mend a file that could not be read, when the host knows; empty otherwise.
    std::string fix() const;
    // What every operation answers while the file could not be read: why, and the fix.
    std::string unavailable() const;
    std::optional<VaultResult> forced(VaultOp op) const;
    bool save(std::string* error) const;

    ServiceContext* context_ = nullptr;
    ProfileFile file_;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> entries_;
    std::map<VaultOp, VaultForce> forced_;
    HandleTable<VaultValue, uintptr_t> values_;
};

}  // namespace kelvane::devhost
