#pragma once
#include <cstdio>
#include <string_view>

namespace kelvane::vistrel {

// The usage text, every line ending with a line feed.
std::string_view usage_text();

void write_usage(std::FILE* stream);

}  // namespace kelvane::vistrel
