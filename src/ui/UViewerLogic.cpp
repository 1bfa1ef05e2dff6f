// Viewer rules without windows.
#include "ui/UViewerLogic.h"

#include "base/UText.h"
#include "services/UFormatString.h"

#include <cmath>

namespace qvb {

std::u16string TextViewerText(std::string_view bytes, TTextEncoding encoding,
                              std::u16string_view name)
{
    // The text is cut at the first zero byte before the size check, so only the bytes before it
    // count against the limit.
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);
    // every byte gives at most one UTF-16 unit, so the byte count bounds the text
    if (static_cast<std::int64_t>(bytes.size()) > kMaxTextViewerChars) {
        // The message is built as UTF-8; when a name is given it is prefixed as "name: ".
        std::string message = FormatText(
            "Text exceeds memo capacity: %lld bytes, at most %lld characters can be shown",
            static_cast<long long>(bytes.size()), static_cast<long long>(kMaxTextViewerChars));
        if (!name.empty())
            message = Utf16ToUtf8(name) + ": " + message;
        throw ETextTooLarge(message);
    }
    // Any encoding other than teUtf8 is decoded with AnsiToUtf16.
    const std::u16string decoded = encoding == teUtf8 ? Utf8ToUtf16(bytes) : AnsiToUtf16(bytes);
    std::u16string text;
    text.reserve(decoded.size());
    // A CR becomes LF and skips an LF right after it, so CR LF yields one LF; a lone LF is copied.
    // "\r\r\n\n" gives three LFs.
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == u'\r') {
            text += u'\n';
            if (i + 1 < decoded.size() && decoded[i + 1] == u'\n')
                ++i;
        } else {
            text += decoded[i];
        }
    }
    return text;
}

namespace {

/// `value` held to [0, 0.9 x screen], rounded to the nearest integer with halves to even.
int FitToScreen(double value, int screen)
{
    // Clamped into [0, 0.9 x screen] before rounding: a 1005 screen caps at 904.5, which nearbyint
    // rounds to the even 904.
    value = std::min(std::max(value, 0.0), 0.9 * screen);
    return static_cast<int>(std::nearbyint(value)); // the default rounding: halves to even
}

} // namespace

TViewerSize PhotoViewerWindowSize(int pictureWidth, int pictureHeight, int toolBarHeight,
                                  int screenWidth, int screenHeight)
{
    // A 640 x 480 picture with a 29-pixel tool bar gives 704 x 605 on a large screen.
    const int width = FitToScreen(static_cast<double>(pictureWidth) + 64, screenWidth);
    const int height =
        FitToScreen(static_cast<double>(pictureHeight) + toolBarHeight + 96, screenHeight);
    // The minimum is applied after the screen clamp, so it wins even where 0.9 x screen is
    // smaller.
    return {std::max(width, kPhotoViewerMinimumSize.width),
            std::max(height, kPhotoViewerMinimumSize.height)};
}

std::u16string PhotoViewerInfoText(int width, int height, std::u16string_view mimeType)
{
    return FormatString(u"   %d x %d      %s", {width, height, mimeType});
}

TViewerRect PropImageDestRect(int pictureWidth, int pictureHeight, int controlWidth,
                              int controlHeight, bool stretch, bool center)
{
    // 64-bit, so height x controlWidth cannot overflow int.
    std::int64_t width = pictureWidth;
    std::int64_t height = pictureHeight;
    if (stretch) {
        // A zero-width picture is not scaled to the width, which avoids dividing by zero.
        if (width > 0) {
            height = height * controlWidth / width;
            width = controlWidth;
        }
        // Fitted to the width first, then shrunk to the height when still too tall: 100 x 100 in
        // 300 x 150 becomes 300 x 300, then 150 x 150.
        if (controlHeight < height && height > 0) {
            width = std::int64_t{controlHeight} * width / height;
            height = controlHeight;
        }
    }
    TViewerRect rect{0, 0, static_cast<int>(width), static_cast<int>(height)};
    if (center) {
        // Negative when the picture is larger than the control: 400 x 300 in 200 x 100 gives dx =
        // -100 and dy = -100.
        const int dx = (controlWidth - rect.Width()) / 2;
        const int dy = (controlHeight - rect.Height()) / 2;
        rect = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    }
    return rect;
}

} // namespace qvb
