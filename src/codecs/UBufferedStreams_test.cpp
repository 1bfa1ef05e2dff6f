/*
 * Checks the three streams of UBufferedStreams.h against simpler ones. The buffered reader is
 * driven through the same seeks and reads as a TReadOnlyStream over the same bytes, and a counting
 * source shows that many small reads cost one source read. The buffered file stream is given the
 * archive writer's moves, and its disk file must match a TBlockStringStream fed the same moves.
 * The output stream is checked for writing through, for seeking only to where it stands, and for
 * refusing writes once its ostream has failed.
 */
#include "base/UExceptions.h"
#include "codecs/UBufferedStreams.h"
#include "testsupport/UTestData.h"
#include "testsupport/UTestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace qvb {
namespace {

// A source that counts the reads that reach it.
class TCountingSource final : public TStream
{
public:
    // `reads` is held by reference, so the test can still reset and inspect the count after the
    // source has been moved into the buffered stream.
    explicit TCountingSource(std::string bytes, int &reads)
        : FInner(std::move(bytes))
        , FReads(reads)
    {}
    std::int64_t Read(void *buffer, std::int64_t count) override
    {
        // Every call is counted, including one at the end that returns 0.
        ++FReads;
        return FInner.Read(buffer, count);
    }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        return FInner.Write(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        return FInner.Seek(offset, origin);
    }

private:
    TReadOnlyStream FInner;
    int &FReads;
};

TEST(BufferedReadStream, ReadsAndSeeksLikeItsSource)
{
    // 600 KiB spans more than two 256 KiB buffers, so steps can cross buffer edges and read past
    // what one buffer holds.
    const std::string data = Noise(600 * 1024, 7);
    int reads = 0;
    TBufferedReadStream buffered(std::make_unique<TCountingSource>(data, reads));
    TReadOnlyStream plain(data);
    EXPECT_EQ(buffered.Size(), plain.Size());

    // Each step seeks both streams alike and then reads `count` bytes; return values, bytes and
    // positions must all agree.
    const struct
    {
        std::int64_t offset;
        TSeekOrigin origin;
        std::int64_t count;
    } steps[] = {
        {0, soBeginning, 10},
        {0, soCurrent, 262144},          // crosses the end of the first buffer
        {-100, soCurrent, 50},           // back into what was buffered
        {1000, soBeginning, 300 * 1024}, // larger than the buffer: read directly
        {-20, soEnd, 100},               // a short read at the end
        {0, soEnd, 5},                   // nothing left
        {262140, soBeginning, 8},        // across the buffer's edge again
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.offset);
        EXPECT_EQ(buffered.Seek(step.offset, step.origin), plain.Seek(step.offset, step.origin));
        std::string got(static_cast<std::size_t>(step.count), '\0');
        std::string expected(static_cast<std::size_t>(step.count), '\0');
        const std::int64_t n = buffered.Read(got.data(), step.count);
        // This is an ASSERT because the comparison below cuts both strings to `n`, which only
        // makes sense when both reads agree on it.
        ASSERT_EQ(n, plain.Read(expected.data(), step.count));
        EXPECT_EQ(got.substr(0, static_cast<std::size_t>(n)),
                  expected.substr(0, static_cast<std::size_t>(n)));
        EXPECT_EQ(buffered.Position(), plain.Position());
    }

    // Many small reads cost one read of the source.
    buffered.Seek(0, soBeginning);
    // The count is reset after the seek, so only the loop's reads are counted. 10000 one-byte
    // reads lie within one 256 KiB buffer, so exactly one source read is expected.
    reads = 0;
    char byte = 0;
    for (int i = 0; i < 10000; ++i)
        buffered.ReadBuffer(&byte, 1);
    EXPECT_EQ(reads, 1);
}

TEST(BufferedReadStream, RefusesSeeksBeforeTheStartAndWrites)
{
    TBufferedReadStream stream(std::make_unique<TReadOnlyStream>(std::string("abc")));
    try {
        stream.Seek(-1, soBeginning);
        FAIL() << "no error";
    } catch (const EStreamError &e) {
        EXPECT_STREQ(e.what(), "Seek error: before the start of the archive");
    }
    // A refused seek leaves the position where it was.
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Write("x", 1), 0);
    // Seeking past the end of the 3-byte source is accepted and returns the target.
    EXPECT_EQ(stream.Seek(10, soBeginning), 10); // past the end: reads give nothing
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0);
}

// The archive writer's moves: small and large writes, patching the header, trimming.
void WriteLikeAnArchive(TStream &stream)
{
    // 8 signature bytes and 4 zero bytes, which the patch at offset 8 overwrites later.
    stream.WriteBuffer(std::string("QVBv1.01") + std::string(4, '\0'));
    for (int i = 0; i < 300; ++i)
        stream.WriteBuffer(Noise(static_cast<std::size_t>(i * 37 % 5000), i));
    stream.WriteBuffer(Noise(1536 * 1024, 1)); // larger than the buffer
    stream.WriteBuffer("tail of the data");
    // `end` is kept so that SetSize can trim the next 100 bytes back to 10.
    const std::int64_t end = stream.Position();
    stream.WriteBuffer(std::string(100, 'x'));
    stream.SetSize(end + 10);
    stream.Seek(8, soBeginning);
    stream.WriteBuffer("\x11\x22\x33\x44", 4);
    stream.Seek(0, soEnd);
    stream.WriteBuffer("end");
}

TEST(BufferedFileStream, SameBytesAsAMemoryStream)
{
    const TTemporaryFolder folder;
    const std::string path = folder / "archive.qvb";
    // O_RDWR because the test also reads through the stream.
    const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(handle, 0);
    TBlockStringStream expected;
    // The in-memory stream gives the bytes the file must end up with.
    WriteLikeAnArchive(expected);
    {
        TBufferedFileStream stream(handle, path);
        WriteLikeAnArchive(stream);
        EXPECT_EQ(stream.Size(), expected.Size());
        EXPECT_EQ(stream.Position(), expected.Size());

        // A read sees what is still buffered.
        stream.Seek(8, soBeginning);
        char patched[4];
        stream.ReadBuffer(patched, 4);
        EXPECT_EQ(std::string(patched, 4), "\x11\x22\x33\x44");
        stream.Seek(0, soEnd);
        stream.WriteBuffer("!");
        expected.WriteBuffer("!");
    } // the destructor writes what is left
    // The file is read only after the destructor has written the rest of the buffer.
    EXPECT_EQ(ReadDiskFile(path), expected.ToByteString());
}

TEST(BufferedFileStream, StartsWhereItsFileStands)
{
    const TTemporaryFolder folder;
    const std::string path = folder / "existing";
    WriteDiskFile(path, "0123456789");
    const int handle = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    // With the handle at 4 in a 10-byte file, the stream must start at position 4 with size 10.
    ASSERT_EQ(::lseek(handle, 4, SEEK_SET), 4);
    {
        TBufferedFileStream stream(handle, path);
        EXPECT_EQ(stream.Size(), 10);
        EXPECT_EQ(stream.Position(), 4);
        // This overwrites bytes 4 and 5 in place rather than inserting them.
        stream.WriteBuffer("ab");
        stream.Seek(0, soEnd);
        stream.WriteBuffer("Z");
        stream.FlushBuffer();
        EXPECT_EQ(stream.Size(), 11);
    }
    EXPECT_EQ(ReadDiskFile(path), "0123ab6789Z");
}

TEST(OutputStream, WritesThroughAndStaysWhereItStands)
{
    std::ostringstream out;
    TOutputStream stream(out);
    stream.WriteBuffer("hello ");
    stream.WriteBuffer("world");
    EXPECT_EQ(out.str(), "hello world");
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_EQ(stream.Position(), 11);
    // Both seeks land where the stream already stands, 11, so neither raises.
    EXPECT_EQ(stream.Seek(0, soEnd), 11);
    EXPECT_EQ(stream.Seek(11, soBeginning), 11);
    try {
        stream.Seek(0, soBeginning);
        FAIL() << "no error";
    } catch (const EStreamError &e) {
        EXPECT_STREQ(e.what(), "The output cannot seek");
    }
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0);

    out.setstate(std::ios::badbit); // a closed pipe, a full disk
    EXPECT_EQ(stream.Write("x", 1), 0);
    EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);
    // Writes that failed are not counted in the size.
    EXPECT_EQ(stream.Size(), 11);
}

} // namespace
} // namespace qvb
