/*
 * Turns a ComingRetry into words: 2, 5 and 8 give "trying again in 8 s (2 of 5)"; zero or fewer
 * seconds drop the countdown.
 */
#include "rivulo/session/coming_retry.h"

namespace kelvane::plugin::rivulo {

std::string coming_retry_words(const ComingRetry& retry) {
    const std::string which = "(" + std::to_string(retry.number) + " of " + std::to_string(retry.of) + ")";
    if (retry.in_s <= 0) return "trying again " + which;
    return "trying again in " + std::to_string(retry.in_s) + " s " + which;
}

}  // namespace kelvane::plugin::rivulo
