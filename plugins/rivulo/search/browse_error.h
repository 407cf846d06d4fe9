#pragma once

#include <string>

namespace kelvane::plugin::rivulo {

struct BrowseError {
    std::string provider;  // the kind's name also when no provider was registered for it
    std::string message;
};

}  // namespace kelvane::plugin::rivulo
