// Test inputs for the picture tests: bitmap files and image containers built in memory.
#pragma once

#include "archive/QVBArchive.h"
#include "ui/UWindowsBitmap.h"

#include <string>
#include <utility>
#include <vector>

namespace qvb::test {

/// A width x height bitmap file of `bits` bits, all `color` (0xAARRGGBB) but its
/// bottom-left pixel, which is `corner`.
inline std::string BitmapFile(int width, int height, int bits, std::uint32_t color,
                              std::uint32_t corner)
{
    TBitmapPixels pixels;
    pixels.Width = width;
    pixels.Height = height;
    pixels.Pixels.assign(static_cast<std::size_t>(width * height), color);
    pixels.At(0, height - 1) = corner;
    return EncodeWindowsBitmap(pixels, bits);
}

/// A container whose root holds `files` (name, content) in this order, stored with UCL.
inline std::string Container(const std::vector<std::pair<std::u16string, std::string>> &files)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        for (const auto &[name, content] : files) {
            TQVBFile *file = archive->Root()->CreateFile(name);
            file->SetCompressionStyle(csUCL);
            file->SetData(content);
        }
        archive->Finish();
    }
    return stream.ToByteString();
}

} // namespace qvb::test
