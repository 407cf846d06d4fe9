#pragma once
// What the tests do to a shown file besides writing it anew.
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::plugin::tallyo::testing {

void append_to(const std::string& path, std::string_view bytes);
// A file of `size` bytes that takes no room on disk (a hole); returns its path.
std::string make_sparse_file(const std::string& path, int64_t size);

}  // namespace kelvane::plugin::tallyo::testing
