/*
 * Checks how mime_from_extension maps a name's last extension, ignoring case, with unknown,
 * missing or folder-only dots giving application/octet-stream. Also checks that is_image_mime
 * accepts only exact lower-case types it knows, refusing webp and any parameters.
 */
#include "murmel/app/message_view.h"

#include <gtest/gtest.h>

namespace kelvane::plugin::murmel {
namespace {

TEST(MessageTexts, MimeTypes) {
    const std::pair<const char*, const char*> cases[] = {
        {"PHOTO.JPEG", "image/jpeg"},           {"a.png", "image/png"},
        {"notes.svg", "image/svg+xml"},         {"archive.tar.gz", "application/octet-stream"},
        {"README", "application/octet-stream"}, {"dir.v2/README", "application/octet-stream"},
        {"x.ZIP", "application/zip"},
    };
    for (const auto& c : cases) EXPECT_EQ(mime_from_extension(c.first), c.second) << c.first;
    EXPECT_TRUE(is_image_mime("image/gif"));
    EXPECT_FALSE(is_image_mime("IMAGE/PNG"));
    EXPECT_FALSE(is_image_mime("image/webp"));
    EXPECT_FALSE(is_image_mime("image/png; q=1"));
}

}  // namespace
}  // namespace kelvane::plugin::murmel
