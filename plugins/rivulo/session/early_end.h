#pragma once
// Where the media stopped when it ended well before its length: the file
// ended, not the recording, and the person is told where and why.
namespace kelvane::plugin::rivulo {

struct EarlyEnd {
    double at_s = 0;         // the position it ended at
    double duration_s = 0;   // the length its input names
    bool cut_short = false;  // its index names media past its end: known to be cut, not only likely
};

}  // namespace kelvane::plugin::rivulo
