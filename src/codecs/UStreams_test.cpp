/*
 * Exercises the streams of UStreams.h with GoogleTest: the read-only view's 1-based start index,
 * short reads and its rejected seeks, writes and SetSize; the block string stream's preload,
 * growth by whole blocks, content across block boundaries, seek clamping, released blocks and text
 * helpers; and a file stream round trip through a temporary file, plus the open error for a
 * missing file. Each test builds its own streams, so no test depends on another's state or order.
 */
#include "base/UExceptions.h"
#include "codecs/UStreams.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qvb {
namespace {

TEST(ReadOnlyStream, ViewsAndStartIndex)
{
    TReadOnlyStream empty{std::string()};
    char byte = 0;
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(empty.Read(&byte, 1), 0);

    // The start index is 1-based, so 4 skips the 3-byte tag; with "RW1" alone nothing is left, and
    // the size is 0.
    TReadOnlyStream short3(std::string("RW1"), 4);
    EXPECT_EQ(short3.Size(), 0);

    // From index 4 the view covers the 10 digits after "RW1", so the first byte read is '0'.
    TReadOnlyStream tagged(std::string("RW1") + "0123456789", 4);
    EXPECT_EQ(tagged.Size(), 10);
    ASSERT_EQ(tagged.Read(&byte, 1), 1);
    EXPECT_EQ(byte, '0');

    char buffer[16] = {};
    // After one byte, 9 of the 10 remain: Read returns those 9, and ReadBuffer then turns the
    // zero-byte read of one more into EReadError.
    EXPECT_EQ(tagged.Read(buffer, 16), 9); // a short read is not an error
    EXPECT_THROW(tagged.ReadBuffer(buffer, 1), EReadError);
}

TEST(ReadOnlyStream, SeekWriteAndSize)
{
    const char raw[] = "abcdef";
    // The length 6 leaves out the terminating null of raw.
    TReadOnlyStream view(raw, 6);
    EXPECT_EQ(view.Seek(0, soEnd), 6);
    view.Seek(2, soBeginning);
    try {
        // Counted from the end, 1 gives 7, one past the size of 6.
        view.Seek(1, soEnd);
        FAIL() << "seek past the end accepted";
    } catch (const EAssertionFailed &e) {
        EXPECT_STREQ(e.what(), "Assertion failure");
    }
    // From position 2, -3 gives -1, below the start.
    EXPECT_THROW(view.Seek(-3, soCurrent), EAssertionFailed);
    EXPECT_EQ(view.Position(), 2); // unchanged by the failed seeks
    EXPECT_EQ(view.Write("x", 1), 0);
    // Write returns 0, so WriteBuffer sees a short write and raises EWriteError.
    EXPECT_THROW(view.WriteBuffer("x", 1), EWriteError);
    try {
        view.SetSize(3);
        FAIL() << "SetSize accepted";
    } catch (const EStreamError &e) {
        EXPECT_STREQ(e.what(), "SetSize no supported");
    }
}

TEST(BlockStringStream, PreloadedThenAppended)
{
    // A preloaded stream stands at 0, so the seek to the end is needed before appending, or the
    // write would overwrite the tag.
    TBlockStringStream stream("RW1");
    EXPECT_EQ(stream.Size(), 3);
    EXPECT_EQ(stream.Position(), 0);
    stream.Seek(0, soEnd);
    stream.WriteBuffer("12345", 5);
    EXPECT_EQ(stream.ToByteString(), "RW112345");
}

TEST(BlockStringStream, GrowsByWholeBlocks)
{
    TBlockStringStream stream;
    const std::string full(16384, 'x');
    stream.WriteBuffer(full);
    EXPECT_EQ(stream.BlockCount(), 1);
    // 16384 bytes fill the default block exactly; a second block is only added by the next byte.
    EXPECT_EQ(stream.Capacity(), 16384);
    EXPECT_EQ(stream.Position(), 16384);
    stream.WriteBuffer("y", 1);
    EXPECT_EQ(stream.BlockCount(), 2);

    TBlockStringStream sized;
    sized.SetSize(100000);
    // 100000 / 16384 is about 6.1, rounded up to 7 blocks, and 7 * 16384 = 114688; SetSize leaves
    // the position at 0.
    EXPECT_EQ(sized.BlockCount(), 7);
    EXPECT_EQ(sized.Capacity(), 114688);
    EXPECT_EQ(sized.Position(), 0);

    TBlockStringStream larger(20000);
    EXPECT_EQ(larger.BlockSize(), 20000);
    TBlockStringStream smaller(100);
    // 100 is below the 16384 floor and is raised to it, while 20000 is kept.
    EXPECT_EQ(smaller.BlockSize(), 16384);
}

TEST(BlockStringStream, ContentSurvivesBlockBoundaries)
{
    TBlockStringStream stream;
    std::string data(50000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 300);
    // The split at 30000 is not on a block boundary, so the second write starts inside a block and
    // runs across the next ones.
    stream.WriteBuffer(data.data(), 30000);
    stream.WriteBuffer(data.data() + 30000, 20000);
    EXPECT_EQ(stream.ToByteString(), data);

    // overwrite across a boundary, then read back across it
    stream.Seek(16380, soBeginning);
    // Bytes 16380..16387 are the last 4 of block 0 and the first 4 of block 1; the size stays
    // 50000 because the write lies inside the content.
    stream.WriteBuffer("ABCDEFGH", 8);
    EXPECT_EQ(stream.Size(), 50000);
    stream.Seek(16378, soBeginning);
    char back[12] = {};
    stream.ReadBuffer(back, 12);
    // The 12 bytes from 16378 are 2 old bytes, the 8 written ones and the old bytes at 16388 and
    // 16389.
    EXPECT_EQ(std::string(back, 12), data.substr(16378, 2) + "ABCDEFGH" + data.substr(16388, 2));
}

TEST(BlockStringStream, SeekClampsAndSetSizeMovesPosition)
{
    TBlockStringStream stream(std::string(100, 'a'));
    // -5 clamps to 0 and end + 10 clamps to the size 100.
    EXPECT_EQ(stream.Seek(-5, soBeginning), 0);
    EXPECT_EQ(stream.Seek(10, soEnd), 100);
    // The position 100 lies past the new size 40, so it moves to 40.
    stream.SetSize(40);
    EXPECT_EQ(stream.Position(), 40);
    EXPECT_EQ(stream.ToByteString(), std::string(40, 'a'));
}

// A stream read once front to back gives back the blocks behind the reader; going back
// there is an error, never a read of freed memory.
TEST(BlockStringStream, ReleasedBlocksAreNotReadAgain)
{
    // Three full blocks plus 100 bytes, so the stream holds 4 blocks.
    std::string bytes(3 * 16384 + 100, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    TBlockStringStream stream(bytes);
    std::string part(20000, '\0');
    ASSERT_EQ(stream.Read(part.data(), 20000), 20000);
    // Position 20000 lies in block 1, so only block 0 (bytes 0..16383) lies wholly before it.
    stream.ReleaseBefore(stream.Position()); // the first block only
    std::string rest(bytes.size() - 20000, '\0');
    ASSERT_EQ(stream.Read(rest.data(), static_cast<std::int64_t>(rest.size())),
              static_cast<std::int64_t>(rest.size()));
    EXPECT_EQ(part + rest, bytes);
    // 16384 is the first byte of block 1, which was not freed.
    stream.Seek(16384, soBeginning);
    EXPECT_EQ(stream.Read(part.data(), 10), 10); // the second block is still there
    stream.Seek(100, soBeginning);
    // Offset 100 lies in the freed block 0.
    EXPECT_THROW(stream.Read(part.data(), 10), EStreamError);
    EXPECT_THROW(stream.Write("x", 1), EStreamError);
    // ToByteString covers the whole content, freed block included.
    EXPECT_THROW(stream.ToByteString(), EStreamError);
}

TEST(BlockStringStream, TextHelpers)
{
    TBlockStringStream stream;
    // U+0142 keeps only its low byte 0x42, which is 'B'.
    stream.WriteText8(u"A\u0142");           // low bytes: 41 42
    stream.WriteLineBreak();                 // 0D 0A
    stream.WriteText16(u"\u20AC");           // AC 20
    // Positions 4..13 are asked for, only 4 and 5 ("lo") exist, and each is written as 2 bytes.
    stream.WriteText16Part(u"hello", 4, 10); // "lo"
    stream.WriteText16Part(u"hello", 0, 0);  // nothing
    stream.WriteInteger(-1205);
    stream.WriteBytesLine("z");
    // 2 + 2 + 2 + 4 + 5 + 3 = 18 bytes; the explicit length keeps the embedded null bytes.
    EXPECT_EQ(stream.ToByteString(), std::string("AB\r\n\xAC\x20l\0o\0-1205z\r\n", 18));

    TBlockStringStream odd(std::string("a\0b\0c", 5));
    // The 5 bytes hold 2 whole code units; the trailing 'c' is dropped.
    EXPECT_EQ(odd.ToString(), u"ab");
}

TEST(FileStream, WritesReadsAndReportsMissingFiles)
{
    // The process id in the name keeps parallel test runs from sharing one file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("qvb_filestream_test_" + std::to_string(::getpid()) + ".bin");
    {
        // The scope closes the file before it is opened again for reading.
        TFileStream out(path.string(), TFileMode::fmCreate);
        out.WriteBuffer("hello world", 11);
        EXPECT_EQ(out.Size(), 11);
    }
    {
        TFileStream in(path.string(), TFileMode::fmOpenRead);
        char buffer[5];
        in.Seek(6, soBeginning);
        in.ReadBuffer(buffer, 5);
        EXPECT_EQ(std::string(buffer, 5), "world");
        // The read of "world" left the position at the end, 11.
        EXPECT_THROW(in.ReadBuffer(buffer, 1), EReadError);
    }
    std::filesystem::remove(path);
    try {
        TFileStream missing(path.string(), TFileMode::fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError &e) {
        // rfind at 0 tests only the prefix; the system's reason follows it.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + path.string() + "\".", 0), 0u)
            << e.what();
    }
}

} // namespace
} // namespace qvb
