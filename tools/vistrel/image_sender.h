#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "vistrel/display_options.h"
#include "vistrel/graphics_frames.h"

namespace kelvane::vistrel {

// Sends image files to the terminal and numbers them 1, 2, ... in the order
// they go out. A file that cannot be read, or is no whole picture (not one at
// all, cut short, damaged: picture_check.h), gets an error line and no frame;
// one whose frames the output refused gets an error line. Each send says whether
// the image was shown.
class ImageSender {
public:
    ImageSender(FrameWriter& frames, std::FILE* err) : frames_(frames), err_(err) {}

    // Tells the terminal to read the file itself by its absolute path. A path
    // that cannot travel inside a frame unchanged, or that names no plain file,
    // goes inline instead.
    [[nodiscard]] bool send_image_by_path(const std::string& path, const DisplayOptions& options);

    // Sends the file's content as base64 in data frames.
    [[nodiscard]] bool send_image_inline(const std::string& path, const DisplayOptions& options);

private:
    uint32_t next_id() { return ++last_id_; }
    // Writes the error line, with the reason when there is one; always false,
    // the result of the send it ends.
    bool report(const char* what, const std::string& path, const std::string& reason = {});

    FrameWriter& frames_;
    std::FILE* err_;
    uint32_t last_id_ = 0;
};

}  // namespace kelvane::vistrel
