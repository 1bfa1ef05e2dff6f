// The rules of the text and picture viewers without their windows: the text a viewer
// shows for an entry's bytes, the picture viewer's window size, information text and
// cascade, the picture control's drawing area, and the list of open picture viewers.
#pragma once

#include "base/UExceptions.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// How a text viewer turns bytes into characters.
enum TTextEncoding : int {
    teWindows1252, ///< one character per byte, the program's single-byte code page
    teUtf8         ///< UTF-8, invalid sequences shown as U+FFFD
};

/// A text longer than a text viewer holds.
class ETextTooLarge : public Exception
{
public:
    using Exception::Exception;
};

/// Most characters a text viewer takes: a longer text is refused before anything is
/// allocated for it.
constexpr std::int64_t kMaxTextViewerChars = std::int64_t{64} << 20;

/// The text a viewer shows for `bytes`: the bytes up to the first zero byte (the edit
/// control takes a zero-terminated text), decoded with `encoding`, every line break (CR
/// LF, a lone LF, a lone CR) made one LF. Raises ETextTooLarge, "<name>: Text exceeds
/// memo capacity ...", when the text is longer than kMaxTextViewerChars.
std::u16string TextViewerText(std::string_view bytes, TTextEncoding encoding,
                              std::u16string_view name = {});

struct TViewerSize
{
    int width = 0;
    int height = 0;
    bool operator==(const TViewerSize &) const = default;
};

/// Smallest picture viewer window.
constexpr TViewerSize kPhotoViewerMinimumSize{250, 200};
/// Height of the picture viewer's tool bar.
constexpr int kPhotoViewerToolBarHeight = 29;
/// A new picture viewer stands this far right of and below the last one opened.
constexpr int kPhotoViewerCascade = 10;

/// The picture viewer's window size: picture width + 64 and picture height + tool bar
/// + 96, each at least 0 and at most 0.9 x the screen's (rounded to the nearest integer,
/// halves to even), then at least the window's minimum.
TViewerSize PhotoViewerWindowSize(int pictureWidth, int pictureHeight, int toolBarHeight,
                                  int screenWidth, int screenHeight);

/// "   %d x %d      %s": the picture's width, height and MIME type.
std::u16string PhotoViewerInfoText(int width, int height, std::u16string_view mimeType);

struct TViewerRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const TViewerRect &) const = default;
};

/// The picture control's drawing area in a control of `controlWidth` x `controlHeight`:
/// the picture's size, fitted proportionally with `stretch`, shifted to the middle with
/// `center` (divisions truncate towards zero).
TViewerRect PropImageDestRect(int pictureWidth, int pictureHeight, int controlWidth,
                              int controlHeight, bool stretch, bool center);

/// The open picture viewers in the order of opening. It does not own them: a viewer
/// removes itself when it is destroyed.
template <typename TViewer> class TOpenViewerList
{
public:
    void Add(TViewer *viewer) { FItems.push_back(viewer); }
    /// Removes `viewer` when listed; true when it was.
    bool Remove(TViewer *viewer)
    {
        const auto it = std::find(FItems.begin(), FItems.end(), viewer);
        if (it == FItems.end())
            return false;
        FItems.erase(it);
        return true;
    }
    bool IsEmpty() const { return FItems.empty(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TViewer *Last() const { return FItems.empty() ? nullptr : FItems.back(); }
    TViewer *Item(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
    /// Every listed viewer for which `match` holds, from the last to the first.
    std::vector<TViewer *> LastToFirst(const std::function<bool(const TViewer &)> &match) const
    {
        std::vector<TViewer *> found;
        for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
            if (match(**it))
                found.push_back(*it);
        return found;
    }

private:
    std::vector<TViewer *> FItems;
};

} // namespace qvb
