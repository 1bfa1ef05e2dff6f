#include "base/UMessageText.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

TEST(MessageText, EscapesWhatATerminalWouldActOn)
{
    const struct
    {
        std::string_view bytes;
        std::string shown;
    } cases[] = {
        {"plain/caf\xC3\xA9.txt", "plain/caf\xC3\xA9.txt"},
        {"red\x1B[31m", "red\\x1B[31m"},
        {std::string_view("a\nb\tc\0d", 7), "a\\x0Ab\\x09c\\x00d"},
        {"del\x7F", "del\\x7F"},
        {"csi\xC2\x9B"
         "2J",
         "csi\\u009B2J"},
        {"bad\xFF\xC3", "bad\\xFF\\xC3"},
        {"emoji\xF0\x9F\x98\x80", "emoji\xF0\x9F\x98\x80"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessagePath(c.bytes), c.shown) << c.shown;
    EXPECT_EQ(MessageName(u"x\u001B\xD800y\U0001F600"), "x\\x1B\\uD800y\xF0\x9F\x98\x80");
}

TEST(MessageText, ShortensToBeginningAndEnd)
{
    EXPECT_EQ(MessagePath("abcdefghij", 10), "abcdefghij");
    EXPECT_EQ(MessagePath("abcdefghijk", 10), "abcde\xE2\x80\xA6hijk");
    // characters are counted, not bytes, and never cut inside one
    EXPECT_EQ(MessageName(std::u16string(50, u'\u00E9') + u"END", 9),
              "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6\xC3\xA9"
              "END");
    const std::u16string huge = u"start" + std::u16string(16 << 20, u'x') + u"\U0001F600end";
    const std::string shown = MessageName(huge);
    EXPECT_EQ(shown.size(), 60 + 3 + 55 + 4 + 3U);
    EXPECT_EQ(shown.substr(0, 5), "start");
    EXPECT_EQ(shown.substr(shown.size() - 7), "\xF0\x9F\x98\x80"
                                              "end");
}

TEST(MessageText, ALineKeepsItsWordsAndShortensTheLongOnes)
{
    EXPECT_EQ(MessageLine("Cannot create file \"a\x1B.txt\". No space left"),
              "Cannot create file \"a\\x1B.txt\". No space left");
    const std::string line = MessageLine("x: " + std::string(100000, 'n') + " twice " +
                                         std::string(100000, 'n') + ": too long");
    EXPECT_LE(line.size(), 2 * 240 + 40U);
    EXPECT_EQ(line.substr(0, 3), "x: ");
    EXPECT_EQ(line.substr(line.size() - 10), ": too long");
    EXPECT_LE(MessageLine(std::string(5000, 'a') + std::string(5000, ' ')).size(),
              4 * 240U + 4); // two "…" of 3 bytes
}

} // namespace
} // namespace qvb
