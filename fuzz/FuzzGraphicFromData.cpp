// Picture decoding over arbitrary bytes (CreateGraphicFromData through Qt's image readers):
// the first byte picks the file name handed over (none, or one extension of each format),
// the rest is the picture. Must end in a picture, none, or EInvalidGraphic. Links Qt Gui
// only, no widgets.
#include "ui/UGraphicFormatsUtils.h"

#include <array>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static constexpr std::array<std::u16string_view, 8> kNames = {
        u"", u"a.png", u"a.JPG", u"a.gif", u"a.bmp", u"a.ico", u"a.wmf", u"a.tif"};
    if (size == 0)
        return 0;
    const std::u16string_view name = kNames[data[0] % kNames.size()];
    const std::string_view picture(reinterpret_cast<const char *>(data) + 1, size - 1);
    try {
        const auto graphic = qvb::CreateGraphicFromData(picture, name);
        if (graphic != nullptr) {
            if (graphic->GraphicClass() == qvb::gcNone)
                std::abort();
            qvb::GraphicMimeType(*graphic);
            if (!graphic->IsEmpty() &&
                static_cast<std::int64_t>(graphic->Width()) * graphic->Height() >
                    qvb::kMaxPictureBytes / 4)
                std::abort();
        }
    } catch (const qvb::EInvalidGraphic &) {
    }
    return 0;
}
