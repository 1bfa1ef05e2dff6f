/*
 * Table tests for the viewer rules: zero-byte cut, code page and line-break folding in
 * TextViewerText and its size error, the picture window size with its clamps and half-to-even
 * rounding, the info text, the drawing rectangle with stretch and centre, and the open-viewer
 * list's order, filtering and removal.
 */
#include "ui/UViewerLogic.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

TEST(TextViewerText, LineBreaksZeroBytesAndCodePages)
{
    const struct
    {
        std::string bytes;
        TTextEncoding encoding;
        std::u16string text;
    } cases[] = {
        {"", teWindows1252, u""},
        {"a\r\nb\nc\rd", teWindows1252, u"a\nb\nc\nd"},
        {"\r\r\n\n", teWindows1252, u"\n\n\n"},
        {std::string("shown\0hidden", 12), teWindows1252, u"shown"},
        {"caf\xE9 \x80", teWindows1252, u"caf\u00E9 \u20AC"},
        // the same bytes read as UTF-8 on request; invalid ones become U+FFFD
        {"caf\xC3\xA9", teUtf8, u"caf\u00E9"},
        {"caf\xE9", teUtf8, u"caf\uFFFD"},
        {"caf\xC3\xA9", teWindows1252, u"caf\u00C3\u00A9"},
    };
    // Streaming c.bytes names the failing input.
    for (const auto &c : cases)
        EXPECT_EQ(TextViewerText(c.bytes, c.encoding), c.text) << c.bytes;
}

TEST(TextViewerText, ATextTooLargeIsAClearError)
{
    // One byte over the limit, so the size check must refuse it.
    const std::string huge(static_cast<std::size_t>(kMaxTextViewerChars) + 1, 'x');
    try {
        // A name is given so the message is expected to start with it.
        TextViewerText(huge, teWindows1252, u"big.log");
        // Reached only when no exception was thrown.
        FAIL() << "no error";
    } catch (const ETextTooLarge &e) {
        // rfind with position 0 matches only at the start, so this checks a prefix.
        EXPECT_EQ(std::string(e.what()).rfind("big.log: Text exceeds memo capacity", 0), 0U)
            << e.what();
    }
    // up to a zero byte within the limit, the rest does not count
    std::string cut = huge;
    // With a zero byte at index 10 only ten characters remain, although the buffer itself exceeds
    // the limit.
    cut[10] = '\0';
    EXPECT_EQ(TextViewerText(cut, teWindows1252).size(), 10U);
}

TEST(PhotoViewer, WindowSize)
{
    const struct
    {
        int width, height, screenWidth, screenHeight;
        TViewerSize size;
    } cases[] = {
        {100, 60, 1920, 1080, {250, 200}},     // 164 x 185: the window's minimum
        {640, 480, 1920, 1080, {704, 605}},    // + 64, + 29 + 96
        {5000, 4000, 1920, 1080, {1728, 972}}, // 90 % of the screen
        {0, 0, 1920, 1080, {250, 200}},
        {-500, -500, 1920, 1080, {250, 200}}, // never below 0 before the minimum
        {1000, 1000, 1005, 1005, {904, 904}}, // 904.5 rounds to the even 904
        {1000, 1000, 1015, 1015, {914, 914}}, // 913.5 rounds to the even 914
    };
    // The real tool-bar height 29 is passed, matching the "+ 29" in the case comments.
    for (const auto &c : cases)
        EXPECT_EQ(PhotoViewerWindowSize(c.width, c.height, kPhotoViewerToolBarHeight, c.screenWidth,
                                        c.screenHeight),
                  c.size)
            << c.width << "x" << c.height;
}

TEST(PhotoViewer, InfoText)
{
    EXPECT_EQ(PhotoViewerInfoText(640, 480, u"image/png"), u"   640 x 480      image/png");
}

TEST(PropImage, DestinationRectangle)
{
    const struct
    {
        int pw, ph, cw, ch;
        bool stretch, center;
        TViewerRect rect;
    } cases[] = {
        {100, 60, 300, 200, false, false, {0, 0, 100, 60}},
        {100, 60, 300, 200, false, true, {100, 70, 200, 130}},
        {100, 60, 301, 201, false, true, {100, 70, 200, 130}}, // halves truncate
        {400, 300, 200, 100, false, true, {-100, -100, 300, 200}},
        {100, 50, 300, 300, true, false, {0, 0, 300, 150}},  // enlarged to the width
        {100, 100, 300, 150, true, true, {75, 0, 225, 150}}, // then held to the height
        {0, 0, 50, 50, true, true, {25, 25, 25, 25}},
    };
    // Streaming both sizes names the failing case.
    for (const auto &c : cases)
        EXPECT_EQ(PropImageDestRect(c.pw, c.ph, c.cw, c.ch, c.stretch, c.center), c.rect)
            << c.pw << "x" << c.ph << " in " << c.cw << "x" << c.ch;
}

TEST(PhotoViewer, OpenListKeepsOrderAndRemovesOnce)
{
    struct TViewer
    {
        std::u16string caption;
    };
    // c shares a's caption, so the caption filter must find two distinct entries.
    TViewer a{u"a.png"}, b{u"b.png"}, c{u"a.png"};
    TOpenViewerList<TViewer> list;
    EXPECT_EQ(list.Last(), nullptr);
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_EQ(list.Last(), &c);
    // The newest match comes first: c before a.
    const auto named = list.LastToFirst([](const TViewer &v) { return v.caption == u"a.png"; });
    ASSERT_EQ(named.size(), 2U);
    EXPECT_EQ(named[0], &c);
    EXPECT_EQ(named[1], &a);
    EXPECT_TRUE(list.Remove(&a));
    // A second removal finds nothing and returns false.
    EXPECT_FALSE(list.Remove(&a));
    EXPECT_EQ(list.Count(), 2);
    // Removing a shifts b to index 0.
    EXPECT_EQ(list.Item(0), &b);
}

} // namespace
} // namespace qvb
