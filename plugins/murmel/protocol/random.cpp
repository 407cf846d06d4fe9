#include "murmel/protocol/random.h"

#include "murmel/protocol/crypto.h"
#include "platform/random_source.h"

namespace kelvane::plugin::murmel {

RandomSource system_random_source() {
    return [](void* out, size_t size) { return platform::random_bytes(out, size); };
}

bool random_bytes(const RandomSource& source, void* out, size_t size) {
    const bool ok = source ? source(out, size) : platform::random_bytes(out, size);
    if (!ok) secure_wipe(out, size);
    return ok;
}

bool random_bytes(void* out, size_t size) {
    return random_bytes(RandomSource{}, out, size);
}

bool random_seed32(std::span<uint8_t, 32> out) {
    return random_bytes(out.data(), out.size());
}

bool random_seed32(const RandomSource& source, std::span<uint8_t, 32> out) {
    return random_bytes(source, out.data(), out.size());
}

uint64_t random_id() {
    // Ids are drawn afresh from the system source: a seeded generator would
    // repeat them across runs and let a peer predict them.
    for (int attempt = 0; attempt < 4; ++attempt) {
        uint64_t id = 0;
        if (!random_bytes(&id, sizeof id)) return 0;
        if (id != 0) return id;
    }
    return 0;
}

}  // namespace kelvane::plugin::murmel
