#pragma once
// The providers a service owns, in registration order. Workers look providers
// up while the host thread may still register one (the music-streaming
// provider arrives when its bridge connects), so both take a lock; a plain
// mutex, since a lookup is a walk over a handful of entries and a shared lock
// could keep a registering host thread waiting behind busy readers. Providers
// are never removed before the list dies, so a pointer handed out stays valid
// for the service's life.

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "rivulo/model/search_result.h"

namespace kelvane::plugin::rivulo {

template <typename Provider>
class ProviderList {
public:
    // A null provider is ignored.
    void add(std::unique_ptr<Provider> provider) {
        if (!provider) return;
        std::lock_guard lock(mutex_);
        providers_.push_back(std::move(provider));
    }

    // The first provider of that kind, or null; ownership stays here.
    Provider* find(ProviderKind kind) const {
        std::lock_guard lock(mutex_);
        for (const auto& provider : providers_) {
            if (provider->kind() == kind) return provider.get();
        }
        return nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Provider>> providers_;
};

}  // namespace kelvane::plugin::rivulo
