#pragma once
// What a panel's search model asks a provider for.

#include <string>

#include "rivulo/model/search_result.h"

namespace kelvane::plugin::rivulo {

struct SearchRequest {
    ProviderKind kind = ProviderKind::youtube;
    std::string query;          // as typed: never trimmed
    bool live_only = false;     // honoured by the providers that can filter on it
    bool library_only = false;  // the user's own library instead of the catalogue
};

}  // namespace kelvane::plugin::rivulo
