#pragma once
// The providers a service owns, in registration order. Workers look providers
// up while the host thread may still register one (the music-streaming
// provider arrives when its bridge connects), so both take a lock; a plain
// mutex, since a lookup is a walk over a handful of entries and a shared lock
// could keep a registering host thread waiting behind busy readers. A
// provider taken out of the list (a key stored or cleared while rivulo runs)
// is kept aside until the list dies, so a pointer handed out stays valid for
// the service's life.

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

    // `provider` in the place of the first of its kind (at the end when there
    // is none); null takes the first of `kind` out.
    void replace(ProviderKind kind, std::unique_ptr<Provider> provider) {
        std::lock_guard lock(mutex_);
        for (auto it = providers_.begin(); it != providers_.end(); ++it) {
            if ((*it)->kind() != kind) continue;
            set_aside_.push_back(std::move(*it));
            if (provider) *it = std::move(provider);
            else providers_.erase(it);
            return;
        }
        if (provider) providers_.push_back(std::move(provider));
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
    std::vector<std::unique_ptr<Provider>> set_aside_;  // replaced, still reachable by a running job
};

}  // namespace kelvane::plugin::rivulo
