// The bottom-left-colour alpha mask, in parallel stripes for large bitmaps.
#include "ui/UAlphaMask.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace qvb {

namespace {

constexpr unsigned kMaxStripes = 8;

void MaskRows(std::uint32_t *pixels, int width, int firstRow, int endRow, std::ptrdiff_t stride,
              std::uint32_t key)
{
    for (int y = firstRow; y < endRow; ++y) {
        std::uint32_t *row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = row[x] & 0x00FFFFFF;
            row[x] = rgb == key ? rgb : rgb | 0xFF000000;
        }
    }
}

} // namespace

void AlphaMaskPixels(std::uint32_t *pixels, int width, int height, std::ptrdiff_t stride)
{
    if (width <= 0 || height <= 0)
        return;
    const std::uint32_t key = pixels[static_cast<std::ptrdiff_t>(height - 1) * stride] & 0x00FFFFFF;
    const std::int64_t count = static_cast<std::int64_t>(width) * height;
    unsigned stripes = 1;
    if (count > kAlphaMaskParallelPixels) {
        stripes = std::clamp(std::thread::hardware_concurrency(), 2U, kMaxStripes);
        stripes = std::min(stripes, static_cast<unsigned>(height));
    }
    if (stripes <= 1) {
        MaskRows(pixels, width, 0, height, stride, key);
        return;
    }
    const int rowsPerStripe = (height + static_cast<int>(stripes) - 1) / static_cast<int>(stripes);
    std::vector<std::jthread> workers;
    int row = 0;
    // the calling thread does the last stripe; a thread that cannot start leaves its
    // stripe to the calling thread too
    int ownFirst = height;
    for (unsigned i = 0; i + 1 < stripes && row < height; ++i, row += rowsPerStripe) {
        const int end = std::min(height, row + rowsPerStripe);
        try {
            workers.emplace_back(MaskRows, pixels, width, row, end, stride, key);
        } catch (const std::system_error &) {
            ownFirst = row;
            break;
        }
    }
    MaskRows(pixels, width, std::min(ownFirst, row), height, stride, key);
}

} // namespace qvb
