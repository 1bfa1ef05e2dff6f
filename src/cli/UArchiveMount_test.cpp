/*
 * Tests TArchiveMount, the read-only view of an archive that mount serves. Each test builds an
 * archive in memory with the test-support writers, parses it with TQVBObject::CreateFromString and
 * calls the view's GetAttr, ReadDirectory, Open, Read and Release. Those calls return 0 or a
 * negative errno, and ReadAt and the list helper turn a failure into the text "errno N". Each view
 * writes its messages to an ostringstream, so the tests check what it said, and that it said
 * nothing when all went well.
 */
#include "cli/UArchiveMount.h"
#include "testsupport/UTestArchives.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sstream>

namespace qvb {
namespace {

// Builds deterministic text of exactly `size` bytes from the numbers i * 7919 % 100003, with a
// newline after each number whose index is a multiple of 9, cut to length: i = 0 gives "0\n" and i
// = 1 gives "7919 ".
std::string Text(std::size_t size)
{
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i)
        s += std::to_string(i * 7919 % 100003) + (i % 9 == 0 ? "\n" : " ");
    s.resize(size);
    return s;
}

// Reads `count` bytes at `offset` through the view; the error code as text when it fails.
std::string ReadAt(TArchiveMount &view, std::uint64_t handle, std::int64_t offset,
                   std::size_t count)
{
    std::string out(count, '\0');
    const std::int64_t n = view.Read(handle, out.data(), count, offset);
    if (n < 0)
        return "errno " + std::to_string(-n);
    // Read may return fewer bytes than asked, so the string shrinks to them: asking 100 bytes of
    // "first" gives 5, and reading at the end gives an empty string.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(ArchiveMount, ShowsTheTreeWithItsNamesSizesOwnerAndTime)
{
    const std::string bytes = WriteArchive([](TQVBObject &archive) {
        TQVBDirectory *docs = archive.Root()->CreateDirectory(u"docs");
        docs->CreateDirectory(u"empty");
        docs->CreateFile(u"caf\u00E9 \u4E2D.txt")->SetData("hello");
        archive.Root()->CreateFile(u"a.txt")->SetData("first");
        // This is a second file with the same name, and the view lists and opens only the first,
        // so "/a.txt" reads "first".
        archive.Root()->CreateFile(u"a.txt")->SetData("second, hidden by the first");
        // This name differs from "a.txt" only in case, so the view keeps it as an entry of its
        // own.
        archive.Root()->CreateFile(u"A.TXT")->SetData("another name");
        // Names that cannot be one path component are left out of the listings below.
        for (const char16_t *name : {u"", u".", u"..", u"x/y"})
            archive.Root()->CreateFile(name)->SetData("cannot be shown");
    });
    auto archive = TQVBObject::CreateFromString(bytes);
    std::ostringstream err;
    // Every entry gets these attributes: the time as st_mtime and the owner as st_uid and st_gid.
    TArchiveMount view(*archive, {.modified = 1234567, .uid = 42, .gid = 7}, err);

    const auto list = [&](const char *path) {
        std::string names;
        // folders marked with "/", empty files with "(empty)", from the attributes given
        const int result =
            view.ReadDirectory(path, [&](const std::string &name, const struct stat *info) {
                names += name;
                if (info != nullptr && S_ISDIR(info->st_mode))
                    names += "/";
                else if (info != nullptr && info->st_size == 0)
                    names += "(empty)";
                names += "|";
            });
        return result == 0 ? names : "errno " + std::to_string(-result);
    };
    // The dot entries come first, then the folder and the files, with the repeated and unshowable
    // names left out.
    EXPECT_EQ(list("/"), ".|..|docs/|a.txt|A.TXT|");
    // The empty folder is marked as a folder and not as "(empty)", because the folder check comes
    // first; names come back as UTF-8 bytes.
    EXPECT_EQ(list("/docs"), ".|..|empty/|caf\xC3\xA9 \xE4\xB8\xAD.txt|");
    // A trailing slash names the same folder.
    EXPECT_EQ(list("/docs/"), list("/docs"));
    EXPECT_EQ(list("/nothing"), "errno " + std::to_string(ENOENT));
    // Listing a file fails with ENOTDIR rather than ENOENT.
    EXPECT_EQ(list("/a.txt"), "errno " + std::to_string(ENOTDIR));

    struct stat info
    {
    };
    ASSERT_EQ(view.GetAttr("/docs/caf\xC3\xA9 \xE4\xB8\xAD.txt", info), 0);
    // Files are read-only to everyone (0444); folders, checked below, get 0555 so they can be
    // entered and listed.
    EXPECT_EQ(info.st_mode, static_cast<mode_t>(S_IFREG | 0444));
    EXPECT_EQ(info.st_size, 5);
    EXPECT_EQ(info.st_mtime, 1234567);
    EXPECT_EQ(info.st_uid, 42u);
    EXPECT_EQ(info.st_gid, 7u);
    ASSERT_EQ(view.GetAttr("/docs", info), 0);
    EXPECT_EQ(info.st_mode, static_cast<mode_t>(S_IFDIR | 0555));
    EXPECT_EQ(view.GetAttr("/A.txt", info), -ENOENT); // names as they are, case and all
    // A path that goes through a file fails with ENOTDIR.
    EXPECT_EQ(view.GetAttr("/a.txt/x", info), -ENOTDIR);

    std::uint64_t handle = 0;
    ASSERT_EQ(view.Open("/a.txt", handle), 0);
    EXPECT_EQ(ReadAt(view, handle, 0, 100), "first");
    view.Release(handle);
    // A folder cannot be opened as a file.
    EXPECT_EQ(view.Open("/docs", handle), -EISDIR);
    // None of these calls wrote a message.
    EXPECT_EQ(err.str(), "");
}

TEST(ArchiveMount, EntriesDecodedWholeAreHeldWithinTheirBudgetLargerOnesStream)
{
    // The same 300000 bytes are stored in three compression styles, and each entry is read at
    // offsets that jump back and forth (10 after 250000) to check that reads out of order give the
    // right bytes.
    const std::string data = Text(300000);
    auto archive = TQVBObject::CreateFromString(BuildArchive(
        {{u"lzma", csLZMA, data}, {u"deflate", csDeflate, data}, {u"fast", csFastest, data}}));
    std::ostringstream err;
    // With the 1 MiB limit each 300000-byte entry may be decoded whole, but the 400000-byte budget
    // holds only one of them; with the 100000 limit every entry streams.
    for (const std::int64_t limit : {std::int64_t{1} << 20, std::int64_t{100000}}) {
        SCOPED_TRACE(limit);
        TArchiveMount view(*archive, {.wholeEntryLimit = limit, .wholeEntryBudget = 400000}, err);
        std::uint64_t lzma = 0;
        std::uint64_t deflate = 0;
        std::uint64_t fast = 0;
        ASSERT_EQ(view.Open("/lzma", lzma), 0);
        ASSERT_EQ(view.Open("/deflate", deflate), 0);
        ASSERT_EQ(view.Open("/fast", fast), 0);
        for (const std::int64_t at : {250000, 10, 299990, 70000}) {
            for (const std::uint64_t handle : {lzma, deflate, fast})
                EXPECT_TRUE(ReadAt(view, handle, at, 5000) == data.substr(at, 5000)) << at;
        }
        // Reading at the entry's size gives no bytes rather than an error.
        EXPECT_EQ(ReadAt(view, fast, 300000, 10), "");
        // the first entry fits the budget, the second would pass it and streams
        EXPECT_EQ(view.HeldBytes(), limit > 300000 ? 300000 : 0);
        view.Release(lzma);
        view.Release(deflate);
        view.Release(fast);
        // Releasing the handles gives back every held byte.
        EXPECT_EQ(view.HeldBytes(), 0);
    }
    EXPECT_EQ(err.str(), "");
}

TEST(ArchiveMount, EncipheredWithoutKeyOrDamagedEntriesFailAndSaySo)
{
    const std::string data = Text(200000);
    std::string bytes =
        BuildArchive({{u"secret", csCryptRC5, "hidden"}, {u"fast", csFastest, data}}, "key");
    // This first parse only finds where "fast" lies in the bytes, so that one of its stored bytes
    // can be flipped before the archive the view reads is parsed.
    auto probe = TQVBObject::CreateFromString(bytes);
    const TQVBFile &fast = *probe->GetFile(u"fast");
    bytes[static_cast<std::size_t>(fast.Offset() + fast.Size() - 100)] ^= 0x33; // the last block
    auto archive = TQVBObject::CreateFromString(bytes);
    std::ostringstream err;
    // Default options mean no key is given.
    TArchiveMount view(*archive, {}, err);

    std::uint64_t handle = 0;
    // Without the key, Open fails with EACCES and says how to give it.
    EXPECT_EQ(view.Open("/secret", handle), -EACCES);
    EXPECT_EQ(err.str(), "qvb: secret: cannot be read without the archive's key (the entry is "
                         "enciphered: give its key with --key)\n");
    err.str("");

    ASSERT_EQ(view.Open("/fast", handle), 0);
    EXPECT_TRUE(ReadAt(view, handle, 0, 1000) == data.substr(0, 1000));
    // The first 1000 bytes decode before the damage is reached; the read near the end meets the
    // flipped byte and fails with EIO.
    EXPECT_EQ(ReadAt(view, handle, 199000, 1000), "errno " + std::to_string(EIO));
    EXPECT_NE(err.str().find("qvb: fast: DeCompressStream : data corrupt"), std::string::npos)
        << err.str();
    // said once; the entry's reads fail from then on, never giving other bytes
    const std::string said = err.str();
    EXPECT_EQ(ReadAt(view, handle, 0, 1000), "errno " + std::to_string(EIO));
    EXPECT_EQ(err.str(), said);
    view.Release(handle);

    // with the key the enciphered entry reads
    archive->SetCryptKey("key");
    TArchiveMount keyed(*archive, {.keyGiven = true}, err);
    ASSERT_EQ(keyed.Open("/secret", handle), 0);
    EXPECT_EQ(ReadAt(keyed, handle, 0, 100), "hidden");
    keyed.Release(handle);
}

} // namespace
} // namespace qvb
