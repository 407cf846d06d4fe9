#pragma once
// What a playback session asks of the shared resolver: start a resolve keyed
// by its session id and generation, or cancel one. The plug-in hands sessions
// its Resolver (through ResolverAdapter); tests hand them a recorder.
#include <cstdint>

#include "rivulo/model/playback_records.h"
#include "rivulo/playback/resolver.h"

namespace kelvane::plugin::rivulo {

class ResolveService {
public:
    virtual ~ResolveService() = default;
    virtual void start(const ResolveRequest& request, uint64_t session_id, uint64_t generation) = 0;
    virtual void cancel(uint64_t session_id, uint64_t generation) = 0;
};

// The plug-in's Resolver as a ResolveService; the resolver must outlive it.
class ResolverAdapter final : public ResolveService {
public:
    explicit ResolverAdapter(Resolver& resolver) : resolver_(resolver) {}
    void start(const ResolveRequest& request, uint64_t session_id, uint64_t generation) override {
        resolver_.start(request, session_id, generation);
    }
    void cancel(uint64_t session_id, uint64_t generation) override { resolver_.cancel(session_id, generation); }

private:
    Resolver& resolver_;
};

}  // namespace kelvane::plugin::rivulo
