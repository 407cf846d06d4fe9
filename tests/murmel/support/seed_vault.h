#pragma once
// The device seed's vault entry in a recording host.

#include <string>

#include "murmel/identity/device_identity.h"
#include "tests/support/recording_host.h"

namespace murmel_test {

using kelvane::test_support::RecordingHost;

inline void put_seed(RecordingHost& host, const std::string& hex) {
    host.put(kelvane::plugin::murmel::kVaultService, kelvane::plugin::murmel::kVaultSeedKey, hex);
}

}  // namespace murmel_test
