#pragma once
// The identity of one request in a service's job map. Every model advances its
// generation before each request, so a key is unique for the life of a service.

#include <cstddef>
#include <cstdint>

namespace kelvane::plugin::rivulo {

struct JobKey {
    uint64_t session_id = 0;
    uint64_t generation = 0;

    bool operator==(const JobKey&) const = default;
};

// 64-bit FNV-1a of each field's bytes, least significant first; the first hash
// XOR the second shifted left by 32, so (1, 2) and (2, 1) differ.
uint64_t job_key_hash(const JobKey& key);

struct JobKeyHash {
    size_t operator()(const JobKey& key) const { return static_cast<size_t>(job_key_hash(key)); }
};

}  // namespace kelvane::plugin::rivulo
