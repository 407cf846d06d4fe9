#pragma once
// Pictures for the artwork tests, encoded and decoded on the test side with
// stb's writer and reader (a copy of the reader private to the test support).

#include <cstdint>
#include <string>
#include <vector>

namespace rivulo_testkit {

struct TestPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4, rows from the top
};

// A picture whose every pixel differs from its neighbours (gradients and a
// varying alpha), so that a swapped channel, row or column shows.
TestPicture make_test_picture(int width, int height);

std::string encode_png(const TestPicture& picture);
std::string encode_jpeg(const TestPicture& picture, int quality = 90);

// Decodes with the reference reader, asking for 4 channels; an empty picture on failure.
TestPicture decode_reference(const std::string& bytes);

}  // namespace rivulo_testkit
