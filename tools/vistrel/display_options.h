#pragma once
#include <cstdint>
#include <string>

namespace kelvane::vistrel {

// How an image is placed in the text grid, as the command line asked.
struct DisplayOptions {
    int32_t cols = 0;  // 0 or less: not given
    int32_t rows = 0;  // 0 or less: not given
    int32_t z = 0;     // 0: not given; -1 puts the image behind the text
    std::string scale = "fit";
    bool force_inline = false;
    bool stdout_is_tty = false;
};

}  // namespace kelvane::vistrel
