#pragma once

#include <string>

namespace kelvane::plugin::rivulo {

struct BrowseError {
    std::string provider;  // "Unknown" when no provider was registered for the kind
    std::string message;
};

}  // namespace kelvane::plugin::rivulo
