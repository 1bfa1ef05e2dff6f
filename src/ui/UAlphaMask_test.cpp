#include "ui/UAlphaMask.h"

#include <gtest/gtest.h>
#include <vector>

namespace qvb {
namespace {

TEST(AlphaMask, BottomLeftColourBecomesTransparent)
{
    // 3 x 2 with a stride of 4: the fourth pixel of each row lies outside the bitmap
    std::vector<std::uint32_t> pixels = {0x00FF00FF, 0x12345678, 0xFFFF00FF, 0xDEADBEEF,
                                         0x80FF00FF, 0x00000000, 0x7FFF00FE, 0xDEADBEEF};
    AlphaMaskPixels(pixels.data(), 3, 2, 4);
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0x00FF00FF, 0xFF345678, 0x00FF00FF, 0xDEADBEEF,
                                                  0x00FF00FF, 0xFF000000, 0xFFFF00FE, 0xDEADBEEF}));
    AlphaMaskPixels(pixels.data(), 0, 2, 4); // empty: nothing happens
    AlphaMaskPixels(nullptr, 0, 0, 0);
}

/// A large bitmap (parallel stripes) masks exactly as pixel-by-pixel rule says, with the
/// row padding untouched; run under ThreadSanitizer too.
TEST(AlphaMaskThreads, LargeBitmapsInStripes)
{
    struct
    {
        int width, height;
    } const sizes[] = {{400, 300}, {60000, 1}, {25001, 3}, {1000, 51}};
    for (const auto &size : sizes) {
        const int stride = size.width + 3;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(stride) * size.height,
                                          0xDEADBEEF);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x)
                pixels[static_cast<std::size_t>(y * stride + x)] =
                    (x * 7 + y * 13) % 5 == 0 ? 0x00010203 : 0x00000000 | ((x + y) & 0xFF);
        }
        const std::uint32_t key = pixels[static_cast<std::size_t>((size.height - 1) * stride)];
        std::vector<std::uint32_t> expected = pixels;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                std::uint32_t &p = expected[static_cast<std::size_t>(y * stride + x)];
                p = (p & 0xFFFFFF) == (key & 0xFFFFFF) ? (p & 0xFFFFFF) : (p | 0xFF000000);
            }
        }
        AlphaMaskPixels(pixels.data(), size.width, size.height, stride);
        EXPECT_EQ(pixels, expected) << size.width << " x " << size.height;
    }
}

} // namespace
} // namespace qvb
