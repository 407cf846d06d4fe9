#pragma once
// A retry a playback session makes of a link that failed: which try it is,
// of how many, and how long until it starts; and how the person is told.
#include <cstdint>
#include <string>

namespace kelvane::plugin::rivulo {

struct ComingRetry {
    int32_t number = 0;  // 1 for the first retry
    int32_t of = 0;      // the retries there are at most
    // Whole seconds until it starts, rounded up; 0 once it runs.
    int64_t in_s = 0;
};

// "trying again in 8 s (2 of 5)", or "trying again (2 of 5)" while it runs.
std::string coming_retry_words(const ComingRetry& retry);

}  // namespace kelvane::plugin::rivulo
