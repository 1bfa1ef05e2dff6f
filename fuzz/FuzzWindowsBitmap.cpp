// Windows bitmap reader over arbitrary bytes: must end in pixels or EInvalidGraphic, and
// the pixels must be as many as the picture's width times its height. No Qt.
#include "ui/UGraphicFormats.h"
#include "ui/UWindowsBitmap.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const qvb::TBitmapPixels image = qvb::DecodeWindowsBitmap(
            std::string_view(reinterpret_cast<const char *>(data), size), "fuzz.bmp");
        if (image.Width <= 0 || image.Height <= 0 ||
            image.Pixels.size() !=
                static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height))
            std::abort();
    } catch (const qvb::EInvalidGraphic &) {
    }
    return 0;
}
