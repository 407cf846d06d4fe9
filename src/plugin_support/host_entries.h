#pragma once
// The base of HostApi: the host object and the one place where a table entry
// is tested for null before it is called.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "kelvane/plugin_api.h"

namespace kelvane {

// What a wrapper returns when the host offers no entry: the values the
// interface already uses for "none".
inline constexpr WidgetHandle kNoWidget = 0;
inline constexpr int32_t kNoId = -1;      // panel, dialog and window ids
inline constexpr uint32_t kNoObject = 0;  // image, audio stream, capture and effect ids

// A table entry taking the host object first, then P...
template <class R, class... P>
using HostEntry = R (*KelvaneHostTable::*)(KelvaneHost*, P...);

class HostEntries {
public:
    HostEntries() = default;
    // Implicit on purpose: a HostApi is a view of the host object, passed
    // wherever a KelvaneHost* was. A null host offers nothing.
    HostEntries(KelvaneHost* host) : host_(host) {}

    KelvaneHost* raw() const { return host_; }
    const KelvaneHostTable* table() const { return host_ != nullptr ? host_->table : nullptr; }

    // Whether the host offers an entry: offers(&KelvaneHostTable::vault_get).
    template <class F>
    bool offers(F KelvaneHostTable::*entry) const {
        const KelvaneHostTable* t = table();
        return t != nullptr && t->*entry != nullptr;
    }

    // The entry's result, or `absent` when the host offers no entry.
    template <class R, class... P>
    R call_or(HostEntry<R, P...> entry, std::type_identity_t<R> absent, std::type_identity_t<P>... args) const {
        const KelvaneHostTable* t = table();
        if (t == nullptr || t->*entry == nullptr) return absent;
        return (t->*entry)(host_, args...);
    }

    // The entry's result, or nothing when the host offers no entry.
    template <class R, class... P>
    std::optional<R> call_optional(HostEntry<R, P...> entry, std::type_identity_t<P>... args) const {
        const KelvaneHostTable* t = table();
        if (t == nullptr || t->*entry == nullptr) return std::nullopt;
        return (t->*entry)(host_, args...);
    }

    // True when the host offered the entry and was called.
    template <class... P>
    bool call_void(HostEntry<void, P...> entry, std::type_identity_t<P>... args) const {
        const KelvaneHostTable* t = table();
        if (t == nullptr || t->*entry == nullptr) return false;
        (t->*entry)(host_, args...);
        return true;
    }

    // A text the host returns is the host's: it is copied at once. Nothing
    // when the host offers no entry or returns null.
    template <class... P>
    std::optional<std::string> call_text(HostEntry<const char*, P...> entry, std::type_identity_t<P>... args) const {
        const KelvaneHostTable* t = table();
        if (t == nullptr || t->*entry == nullptr) return std::nullopt;
        const char* text = (t->*entry)(host_, args...);
        if (text == nullptr) return std::nullopt;
        return std::string(text);
    }

private:
    KelvaneHost* host_ = nullptr;
};

}  // namespace kelvane
