/*
 * Hashes a JobKey for the job maps by running 64-bit FNV-1a over each field's eight bytes and
 * combining the two hashes.
 */
#include "rivulo/model/job_key.h"

namespace kelvane::plugin::rivulo {
namespace {

constexpr uint64_t fnv_offset_basis = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 1099511628211ull;

uint64_t fnv1a_of_le_bytes(uint64_t value) {
    uint64_t hash = fnv_offset_basis;
    for (int i = 0; i < 8; ++i) {
        // Byte i is bits 8i to 8i+7, so the result does not depend on the machine's byte order.
        hash ^= (value >> (8 * i)) & 0xFFu;
        hash *= fnv_prime;
    }
    return hash;
}

}  // namespace

uint64_t job_key_hash(const JobKey& key) {
    // The shift keeps only the generation hash's low 32 bits, placed in the upper half of the
    // result.
    return fnv1a_of_le_bytes(key.session_id) ^ (fnv1a_of_le_bytes(key.generation) << 32);
}

}  // namespace kelvane::plugin::rivulo
