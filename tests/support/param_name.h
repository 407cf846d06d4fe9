#pragma once
// The name of a parameterised test case made from the case's own words:
// each word capitalised and run together ("a user's stop" -> "AUsersStop"),
// so GoogleTest and CTest list the case by what it checks, the same on every
// run, in the letters and digits GoogleTest allows.

#include <string>
#include <string_view>

namespace kelvane::test_support {

inline std::string param_name(std::string_view words) {
    std::string name;
    bool word_start = true;
    for (const char c : words) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        if (lower || upper || digit) {
            name += word_start && lower ? static_cast<char>(c - 'a' + 'A') : c;
            word_start = false;
        } else if (c != '\'') {
            word_start = true;  // an apostrophe keeps its word together
        }
    }
    return name;
}

}  // namespace kelvane::test_support
