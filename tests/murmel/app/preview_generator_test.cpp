/*
 * Drives PreviewGenerator against a BlobStore kept on a SQLite file in a temporary folder. Files
 * are imported into the store; make_preview then reads the source blob, decodes it, shrinks it to
 * fit the preview box and writes a JPEG through the generator's temp folder back into the store as
 * that source's preview. The tests pin the box arithmetic, one preview reused for each source, and
 * the error text of each refusal. They also cover an allocator that returns null, an unmakeable
 * temp folder, a leftover temp file and an oversized header. The fixture opens the database before
 * the store and closes the store before the database.
 */
#include "murmel/app/preview_generator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "tests/support/temp_dir.h"

namespace kelvane::plugin::murmel {
namespace {

class PreviewTest : public testing::Test {
protected:
    void SetUp() override {
        // The store is handed this connection, so TearDown closes the store first and the
        // connection after it.
        ASSERT_EQ(sqlite3_open(dir.file("chat.db").c_str(), &db), SQLITE_OK);
        ASSERT_TRUE(store.open(db, dir.path() + "/blobs"));
        ASSERT_TRUE(generator.set_temp_dir(dir.path() + "/blobs/tmp"));
    }
    void TearDown() override {
        store.close();
        sqlite3_close(db);
    }
    // Writes a w×h PNG with every channel at 200, so only the size matters to the tests.
    std::string png(const std::string& name, int w, int h) {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u, 200);
        const std::string path = dir.file(name);
        EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4), 0);
        return path;
    }

    kelvane::test_support::TempDir dir{"murmel-preview"};
    sqlite3* db = nullptr;
    BlobStore store;
    PreviewGenerator generator;
};

TEST(PreviewSize, FitsInsideTheBoxAndNeverGrows) {
    // The box is 220×160. 4000×3000 scales by 160/3000 to 213×160, rounded down; 221×1 becomes
    // 220×1; 1×10000 becomes 1×160 with width kept at 1; images already inside stay unchanged.
    const std::array<int32_t, 4> cases[] = {
        {4000, 3000, 213, 160}, {221, 1, 220, 1}, {1, 10000, 1, 160}, {220, 160, 220, 160}, {50, 50, 50, 50}};
    for (const auto& c : cases) {
        int32_t w = 0;
        int32_t h = 0;
        fit_preview_size(c[0], c[1], w, h);
        EXPECT_EQ(w, c[2]) << c[0] << "x" << c[1];
        EXPECT_EQ(h, c[3]) << c[0] << "x" << c[1];
    }
}

TEST_F(PreviewTest, MakesOnePreviewAndReusesIt) {
    const uint64_t source = store.import_file(png("photo.png", 440, 100));
    ASSERT_NE(source, 0u);
    // 440×100 is limited by width: a factor of 0.5 gives 220×50.
    const PreviewResult first = generator.make_preview(store, source);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.width, 220);
    EXPECT_EQ(first.height, 50);
    // A second call returns the same blob id instead of writing another preview.
    const PreviewResult again = generator.make_preview(store, source);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.preview_blob_id, first.preview_blob_id);
    const BlobRecord stored = store.preview_of(source);
    EXPECT_EQ(stored.mime_type, "image/jpeg");
    DecodedImage decoded;
    ASSERT_TRUE(decode_image_file(stored.local_path, decoded));
    EXPECT_EQ(decoded.width, 220);
}

TEST_F(PreviewTest, Refusals) {
    EXPECT_EQ(generator.make_preview(store, 12345).error, "source blob not found");
    const std::string bmp = dir.write("x.bmp", "BM");
    // The .bmp imports, but it is refused on its mime type before any decoding.
    EXPECT_EQ(generator.make_preview(store, store.import_file(bmp)).error, "not a previewable mime type");
    const std::string broken = dir.write("broken.png", "not a png at all");
    EXPECT_EQ(generator.make_preview(store, store.import_file(broken)).error, "stbi_load failed");
}

TEST_F(PreviewTest, AResizeBufferThatCannotBeHadIsAResultNotAnException) {
    // Its allocator always returns null, so every request for a resize buffer fails.
    PreviewGenerator starved([](size_t) -> void* { return nullptr; });
    // Shares the working generator's temp folder, so only the allocator differs.
    ASSERT_TRUE(starved.set_temp_dir(generator.temp_dir()));
    const uint64_t large = store.import_file(png("large.png", 440, 100));
    const PreviewResult result = starved.make_preview(store, large);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "malloc failed for resize buffer");
    EXPECT_EQ(result.preview_blob_id, 0u);
    EXPECT_FALSE(store.has_preview(large));
    // An image that needs no resize needs no buffer either.
    const uint64_t small = store.import_file(png("small.png", 40, 30));
    EXPECT_TRUE(starved.make_preview(store, small).ok);
}

TEST_F(PreviewTest, ATempFolderThatCannotBeMadeIsReportedAndEveryPreviewFails) {
    const std::string plain = dir.write("plain", "x");
    PreviewGenerator blocked;
    std::string why;
    // A plain file in the way makes folder creation fail, and the reason names the path; previews
    // are still attempted and fail when the JPEG is written.
    EXPECT_FALSE(blocked.set_temp_dir(plain + "/tmp", &why));
    EXPECT_NE(why.find(plain), std::string::npos) << why;
    const uint64_t source = store.import_file(png("photo.png", 40, 30));
    const PreviewResult result = blocked.make_preview(store, source);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "stbi_write_jpg failed");
    // No preview record is left behind after the failed write.
    EXPECT_FALSE(store.has_preview(source));
}

TEST_F(PreviewTest, ALeftoverTempFileIsReplaced) {
    const uint64_t source = store.import_file(png("photo.png", 40, 30));
    // Placed at the temp name make_preview writes to; the preview must still decode at 40 wide, so
    // the stale bytes are replaced.
    dir.write("blobs/tmp/preview_" + std::to_string(source) + ".jpg", "left by a run that ended mid-write");
    const PreviewResult result = generator.make_preview(store, source);
    ASSERT_TRUE(result.ok) << result.error;
    DecodedImage decoded;
    ASSERT_TRUE(decode_image_file(store.preview_of(source).local_path, decoded));
    EXPECT_EQ(decoded.width, 40);
}

TEST_F(PreviewTest, HugeDimensionsAreRefusedBeforeDecoding) {
    // A valid PNG header announcing 30000 x 30000 pixels: the decoder would
    // allocate 3.6 GB for it.
    const std::string path = png("huge.png", 1, 1);
    std::string bytes = kelvane::test_support::read_file(path);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    // Offsets 16 and 20 hold the big-endian width and height of the PNG IHDR chunk.
    put32(16, 30000);
    put32(20, 30000);
    const std::string huge = dir.write("huge2.png", bytes);
    DecodedImage out;
    // The header's size is refused by the decoder, and make_preview reports that refusal as a
    // failed load.
    EXPECT_FALSE(decode_image_file(huge, out));
    EXPECT_EQ(generator.make_preview(store, store.import_file(huge)).error, "stbi_load failed");
}

}  // namespace
}  // namespace kelvane::plugin::murmel
