// The preview's contents and the previewer's thread: newer requests abandon older ones.
#include "app/UEntryPreview.h"
#include "app/UExplorerJobs.h"
#include "archive/UHelpFile.h"
#include "testsupport/UTestArchives.h"
#include "testsupport/UTestGate.h"

#include <future>
#include <gtest/gtest.h>

namespace qvb {
namespace {

// "\r\n", "\n" and a lone "\r" each count as one break. A text with fewer lines than the limit
// comes back whole. The explicit length 11 keeps the zero byte inside the string, so the cut at it
// is really tested. The last case checks the conversion of bytes above 0x7F.
TEST(EntryPreview, FirstLinesStopAtTheLineCountAndAZeroByte)
{
    EXPECT_EQ(FirstLines("one\r\ntwo\nthree\rfour", 3), u"one\ntwo\nthree");
    EXPECT_EQ(FirstLines("a\nb", 10), u"a\nb");
    EXPECT_EQ(FirstLines(std::string("text\0hidden", 11), 10), u"text");
    EXPECT_EQ(FirstLines("\x80 caf\xE9", 1), u"\u20AC caf\u00E9"); // Windows-1252
}

// Each test gets its own archive, written and read back from bytes. The key is set only while
// writing, so the archive read back has none and its RC5 entry cannot be decoded.
class EntryPreviewTest : public ::testing::Test
{
protected:
    EntryPreviewTest()
    {
        std::string lines;
        // There are 100000 lines, far more than kPreviewTextBytes holds. This tests that only the
        // head of the LZMA entry is decoded, and it gives a cancel enough decoding to interrupt.
        for (int i = 0; i < 100000; ++i)
            lines += "line " + std::to_string(i) + "\r\n";
        FLongText = lines;
        FArchive = TQVBObject::CreateFromString(WriteArchive([&](TQVBObject &archive) {
            archive.SetCryptKey("key");
            TQVBDirectory &root = *archive.Root();
            TQVBFile *text = root.CreateFile(u"long.txt");
            text->SetCompressionStyle(csLZMA);
            text->SetData(lines);
            root.CreateFile(u"photo.PNG")->SetData("\x89PNG not really");
            THelpHTMLFile page(u"Getting started", u"s1", "<p>Welcome</p>\nsecond line", {});
            root.CreateFile(u"start.htm")->SetData(page.SaveToString());
            TQVBFile *secret = root.CreateFile(u"secret.txt");
            secret->SetCompressionStyle(csCryptRC5);
            secret->SetData("hidden words");
        }));
    }
    // Only names created in the fixture may be passed, since the pointer FileByName returns is
    // dereferenced as it is.
    TQVBFile &File(const char16_t *name) { return *FArchive->Root()->FileByName(name); }

    std::string FLongText;
    std::unique_ptr<TQVBObject> FArchive;
};

TEST_F(EntryPreviewTest, PictureTextAndHelpPage)
{
    const TPreviewContent picture = MakePreview(File(u"photo.PNG"), false);
    EXPECT_EQ(picture.kind, TPreviewKind::pkPicture);
    EXPECT_EQ(picture.pictureBytes, "\x89PNG not really");
    EXPECT_EQ(picture.title, u"photo.PNG");

    const TPreviewContent text = MakePreview(File(u"long.txt"), false);
    EXPECT_EQ(text.kind, TPreviewKind::pkText);
    EXPECT_EQ(text.text.substr(0, 14), u"line 0\nline 1\n");
    // Sixty lines of about ten bytes fit well inside 16 KiB, so the line limit ends the text: 60
    // lines joined by 59 breaks.
    EXPECT_EQ(std::count(text.text.begin(), text.text.end(), u'\n'), kPreviewTextLines - 1);

    const TPreviewContent help = MakePreview(File(u"start.htm"), true);
    EXPECT_EQ(help.kind, TPreviewKind::pkHelpPage);
    EXPECT_EQ(help.title, u"Getting started");
    // The page's own "\n" is kept, since the two lines are below the limit.
    EXPECT_EQ(help.text, u"<p>Welcome</p>\nsecond line");
    // outside a help container a page is text
    EXPECT_EQ(MakePreview(File(u"start.htm"), false).kind, TPreviewKind::pkText);
}

TEST_F(EntryPreviewTest, AnEntryThatCannotBeReadIsAMessageAndACancelStopsTheDecoding)
{
    // The archive has no key, so decoding fails. The message starts with the entry's name, and the
    // RC5 hint is added.
    const TPreviewContent secret = MakePreview(File(u"secret.txt"), false); // no key
    EXPECT_EQ(secret.kind, TPreviewKind::pkMessage);
    EXPECT_EQ(secret.text.find(u"secret.txt cannot be shown: "), 0U);
    EXPECT_NE(secret.text.find(u"is the key right?"), std::u16string::npos);

    // The flag is already true. EWorkCancelled must come out of MakePreview rather than be turned
    // into a message.
    std::atomic<bool> cancel{true};
    EXPECT_THROW(MakePreview(File(u"long.txt"), false, &cancel), EWorkCancelled);
}

/// The previewer's thread (also run under ThreadSanitizer).
class EntryPreviewThreads : public EntryPreviewTest
{
};

TEST_F(EntryPreviewThreads, ANewerRequestAbandonsTheOneBeingMade)
{
    TPreviewer previewer;
    TGate gate;
    std::promise<bool> firstAbandoned;
    std::promise<std::u16string> second;
    previewer.Request(File(u"long.txt"), false,
                      [&](TPreviewContent, const std::atomic<bool> &abandoned) {
                          // The first deliver blocks here, so its job stays running with FRunning
                          // set.
                          gate.Wait(); // the selection moves on meanwhile
                          firstAbandoned.set_value(abandoned.load());
                      });
    // Waiting until the first deliver is inside the gate makes sure the second Request marks a
    // running job, not a queued one.
    gate.WaitForWaiters(1);
    previewer.Request(File(u"start.htm"), true,
                      [&](TPreviewContent content, const std::atomic<bool> &abandoned) {
                          EXPECT_FALSE(abandoned.load());
                          second.set_value(content.title);
                      });
    gate.Open();
    // The first job's flag was set by the second Request. The second job runs only after the first
    // deliver returns, and sees its own flag false.
    EXPECT_TRUE(firstAbandoned.get_future().get());
    EXPECT_EQ(second.get_future().get(), u"Getting started");

    // abandoning everything waits until no entry is read any more
    previewer.Request(File(u"long.txt"), false, [](TPreviewContent, const std::atomic<bool> &) {});
    // The third job may be queued or already decoding; AbandonAll must return in both cases. The
    // destructor then joins the thread.
    previewer.AbandonAll();
}

} // namespace
} // namespace qvb
