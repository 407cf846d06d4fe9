#pragma once
#include <string>
#include <string_view>

#include "platform/file_access.h"

namespace kelvane::vistrel {

// Why a plain file whose first bytes name `format` ("png", "jpeg", "gif",
// "bmp" or "webp", as detect_image_format gives it) is no whole picture of
// that format, as the error line says it: not one after all ("it is not a
// PNG, JPEG, GIF, BMP or WebP picture"), cut short, or damaged. Empty when
// the structure the format gives holds to its end: a PNG's chunks up to IEND,
// a JPEG's segments and then its end marker, a GIF's blocks up to its
// trailer, the pixels a BMP's header promises, the length a WebP's RIFF
// header gives. The pixels themselves are not decoded. Reads through
// read_at, so the file's reading position stays where it was.
std::string picture_problem(std::string_view format, const platform::InputFile& file);

}  // namespace kelvane::vistrel
