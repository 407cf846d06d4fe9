// Host operations: the secret vault.
#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/log_book.h"
#include "devhost/services/vault.h"

namespace kelvane::devhost {
namespace {

// Every vault operation needs a namespace and a key; a null one is the
// caller's fault and answers -1 like any other vault error.
bool names_given(const OpCall& c, const char* ns, const char* key) {
    if (ns && key) return true;
    // When both names are null, the fault names the namespace.
    c.fault(ns ? "key is null" : "namespace is null");
    // Recording the error here lets vault_last_error report a missing name just as it reports a
    // store error.
    c.plugin().vault_error() = "namespace and key are required";
    return false;
}

// A failure (-1, or a delete that found nothing) leaves its reason for vault_last_error.
int32_t finish(const OpCall& c, const VaultResult& r) {
    // A non-negative code can still carry an error text, as a delete that found nothing does; only
    // a clean result clears the error, so a success erases an earlier one.
    if (r.code < 0 || !r.error.empty()) c.plugin().vault_error() = r.error;
    else c.plugin().vault_error().reset();
    return r.code;
}

// A write the store could not make is the host's trouble, not the caller's:
// it goes to the host's log (never with the value).
int32_t finish_write(const OpCall& c, const VaultResult& r) {
    // A result flagged as injected skips the log; the caller still gets its code and error through
    // finish.
    if (r.code < 0 && !r.injected) {
        // The message holds only the operation, the plug-in name and the store's error text.
        c.service<LogBook>().add(
            LogLevel::error, "devhost",
            std::string("cannot save the vault (") + c.op() + " by " + c.plugin().name() + "): " + r.error,
            std::string(kHostPlugin));
    }
    return finish(c, r);
}

int32_t vault_set(KelvaneHost* h, const char* ns, const char* key, const char* value) {
    OpCall c(h, "vault_set");
    if (!c) return -1;
    if (!names_given(c, ns, key)) return -1;
    if (!value) {
        c.fault("value is null");
        // A null value gets its own error text, separate from the missing-name case.
        c.plugin().vault_error() = "value is required";
        return -1;
    }
    return finish_write(c, c.service<Vault>().set(ns, key, value));
}

int32_t vault_get(KelvaneHost* h, const char* ns, const char* key, char** out_value) {
    OpCall c(h, "vault_get");
    if (!c) return -1;
    if (!out_value) {
        c.fault("out_value is null");
        c.plugin().vault_error() = "no place for the value";
        return -1;
    }
    *out_value = nullptr;
    if (!names_given(c, ns, key)) return -1;
    VaultResult r = c.service<Vault>().get(ns, key);
    // Only a code of 1 hands out a copy; any other code leaves out_value null and is passed
    // through.
    if (r.code == 1) {
        // The copy is recorded against the calling plug-in, which is what vault_free checks the
        // owner against.
        char* copy = c.service<Vault>().hand_out(&c.plugin(), r.value);
        // A failed copy replaces the store's result, so the caller sees -1 with the text "out of
        // memory".
        if (!copy) return finish(c, VaultResult{-1, {}, "out of memory", false});
        *out_value = copy;
    }
    return finish(c, r);
}

int32_t vault_has(KelvaneHost* h, const char* ns, const char* key) {
    OpCall c(h, "vault_has");
    if (!c) return -1;
    if (!names_given(c, ns, key)) return -1;
    return finish(c, c.service<Vault>().has(ns, key));
}

int32_t vault_delete(KelvaneHost* h, const char* ns, const char* key) {
    OpCall c(h, "vault_delete");
    if (!c) return -1;
    if (!names_given(c, ns, key)) return -1;
    // A delete goes through finish_write like a set, so a store failure reaches the host's log.
    return finish_write(c, c.service<Vault>().remove(ns, key));
}

void vault_free(KelvaneHost* h, char* value) {
    OpCall c(h, "vault_free");
    // A null pointer is ignored without a fault.
    if (!c || !value) return;
    const Plugin* owner = nullptr;
    switch (c.service<Vault>().take_back(value, &owner)) {
        case VaultFree::released:
            // take_back reports the plug-in it handed the value to; a value freed by a different
            // plug-in is faulted.
            if (owner != &c.plugin()) c.fault("value was handed out to another plug-in");
            break;
        case VaultFree::not_handed_out:
            c.fault("pointer was not handed out by vault_get");
            break;
        case VaultFree::released_already:
            c.fault("value was released already");
            break;
    }
}

const char* vault_last_error(KelvaneHost* h) {
    OpCall c(h, "vault_last_error");
    if (!c) return nullptr;
    const auto& error = c.plugin().vault_error();
    // No recorded error gives null rather than an empty string.
    if (!error) return nullptr;
    // The text is copied into the plug-in's own storage so the returned pointer stays valid after
    // this call, until the next vault_last_error assigns held again.
    std::string& held = c.plugin().returned().vault_error;
    held = *error;
    return held.c_str();
}

}  // namespace

void install_vault_ops(KelvaneHostTable& t) {
    t.vault_set = vault_set;
    t.vault_get = vault_get;
    t.vault_has = vault_has;
    t.vault_delete = vault_delete;
    t.vault_free = vault_free;
    t.vault_last_error = vault_last_error;
}

}  // namespace kelvane::devhost
