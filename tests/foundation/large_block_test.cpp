#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/large_pages.h"

namespace kp = kelvane::platform;

namespace {

constexpr size_t kLargePageBytes = size_t{2} << 20;

TEST(LargeBlock, WholeBlockIsWritableAndLargeOnesStartOnALargePage) {
    const size_t sizes[] = {
        1, 4096, kLargePageBytes - 1, kLargePageBytes, kLargePageBytes + 1, 5 * kLargePageBytes + 3};
    for (size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        kp::LargeBlock block = kp::allocate_large_block(bytes);
        ASSERT_NE(block.get(), nullptr);
        std::memset(block.get(), 'x', bytes);
        EXPECT_EQ(block[0], 'x');
        EXPECT_EQ(block[bytes - 1], 'x');
        if (bytes >= kLargePageBytes) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kLargePageBytes, 0u);
        }
    }
}

TEST(LargeBlock, TakesOverAPlainArrayAndFreesItAsOne) {
    auto plain = std::make_unique<char[]>(16);
    plain[15] = 'z';
    const char* data = plain.get();
    kp::LargeBlock block(std::move(plain));
    EXPECT_EQ(block.get(), data);
    EXPECT_EQ(block[15], 'z');
    // Replacing a mapped block with a plain one frees each the way it was made.
    block = kp::allocate_large_block(3 * kLargePageBytes);
    block[3 * kLargePageBytes - 1] = 'y';
    block = std::make_unique<char[]>(8);
    block.reset();
    EXPECT_EQ(block.get(), nullptr);
}

}  // namespace
