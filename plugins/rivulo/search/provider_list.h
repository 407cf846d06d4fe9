#pragma once
// The providers a service owns, in registration order. Workers look providers
// up while the host thread may still register one (the music-streaming
// provider arrives when its bridge connects), so lookups share a lock that an
// append takes alone. Providers are never removed before the list dies, so a
// pointer handed out stays valid for the service's life.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "rivulo/search/search_result.h"

namespace kelvane::plugin::rivulo {

template <typename Provider>
class ProviderList {
public:
    // A null provider is ignored.
    void add(std::unique_ptr<Provider> provider) {
        if (!provider) return;
        std::unique_lock lock(mutex_);
        providers_.push_back(std::move(provider));
    }

    // The first provider of that kind, or null; ownership stays here.
    Provider* find(ProviderKind kind) const {
        std::shared_lock lock(mutex_);
        for (const auto& provider : providers_) {
            if (provider->kind() == kind) return provider.get();
        }
        return nullptr;
    }

private:
    mutable std::shared_mutex mutex_;
    std::vector<std::unique_ptr<Provider>> providers_;
};

}  // namespace kelvane::plugin::rivulo
