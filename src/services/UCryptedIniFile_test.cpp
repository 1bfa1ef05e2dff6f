/*
 * Tests TCryptedIniFile, the base64 helpers and the settings read and write functions against real
 * files in a per-process temporary directory. Protected files are built and checked with a
 * reversible test protection and direct zlib calls, apart from the code under test, so each test
 * can compare exact bytes on disk. Tests that install a protection rely on the fixture destructor
 * to reset it to the unavailable default.
 */
#include "services/UCryptedIniFile.h"
#include "services/UFileUtils.h"
#include "services/USettings.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

namespace qvb {
namespace {

namespace fs = std::filesystem;

// A stand-in for the user's data-protection service: reversible, and visibly not the
// identity, so a test can tell protected bytes from plain ones.
class TXorProtection : public IDataProtection
{
public:
    // Prefixes a marker and flips every byte, so protected output never shows the plain text and
    // Unprotect can reject data it did not produce.
    std::string Protect(std::string_view bytes) override { return "PROT" + Flip(bytes); }
    std::string Unprotect(std::string_view bytes) override
    {
        if (!bytes.starts_with("PROT"))
            throw Exception("The data is invalid.\r\nIt was not protected here.");
        return Flip(bytes.substr(4));
    }

private:
    static std::string Flip(std::string_view bytes)
    {
        std::string out(bytes);
        for (char &c : out)
            c = static_cast<char>(c ^ 0x5A);
        return out;
    }
};

// Writes each code unit as two bytes in the chosen order, with no byte-order mark; callers prepend
// the mark.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian)
{
    std::string bytes;
    for (const char16_t c : text) {
        const char high = static_cast<char>(c >> 8);
        const char low = static_cast<char>(c & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

class IniFile : public ::testing::Test
{
protected:
    IniFile() { fs::create_directories(FDir); }
    ~IniFile() override
    {
        // Resets the protection before removing the directory, so a test that installed
        // TXorProtection does not leave it for the next test.
        SetDataProtection(nullptr);
        fs::remove_all(FDir);
    }
    std::string Write(const std::string &bytes, const std::string &name = "QVBExplorer.ini")
    {
        const std::string path = (FDir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const std::string &path) { return ReadFileBytes(path); }

    // The process id in the name keeps concurrent test processes out of each other's directory.
    fs::path FDir = fs::temp_directory_path() / ("qvb-ini-" + std::to_string(::getpid()));
};

TEST_F(IniFile, RewriteDropsCommentsBlankLinesAndTextBeforeTheFirstSection)
{
    // The input mixes CR LF, LF and a lone CR, stray text before the first section, comments and
    // padded names. The expected rewrite has CR LF everywhere and a blank line after each section.
    const std::string path = Write("stray text\r\n"
                                   "; a comment\r\n"
                                   "[AutoUpdater]\r\n"
                                   "  Disable = N  \r\n"
                                   "\r\n"
                                   "; another\r\n"
                                   "free line without equals\r\n"
                                   "[ Error.log ]\n"
                                   "Path=/var/log/x\n"
                                   "Name  =error.log\r");
    TCryptedIniFile ini(path);
    EXPECT_EQ(ini.ReadString(u"autoupdater", u"DISABLE", u"?"), u"N");
    EXPECT_EQ(ini.ReadString(u"Error.log", u"Name", u"?"), u"error.log");
    ini.UpdateFile();
    EXPECT_EQ(Read(path), "[AutoUpdater]\r\n"
                          "Disable=N\r\n"
                          "free line without equals\r\n"
                          "\r\n"
                          "[Error.log]\r\n"
                          "Path=/var/log/x\r\n"
                          "Name=error.log\r\n"
                          "\r\n");
}

TEST_F(IniFile, WriteStringReplacesAppendsAndRemoves)
{
    TCryptedIniFile ini(Write("[A]\r\nx=1\r\ny=2\r\n"));
    ini.WriteString(u"a", u"X", u"one"); // replaced in place, under the name as written now
    ini.WriteString(u"A", u"z", u"3");   // appended
    ini.WriteString(u"A", u"y", u"");    // removed
    ini.WriteString(u"B", u"k", u"v=w"); // new section at the end; "=" in a value is kept
    ini.WriteString(u"C", u"gone", u""); // a new section even for a removal
    EXPECT_EQ(ini.GetStrings(), (std::vector<std::u16string>{u"[A]", u"X=one", u"z=3", u"", u"[B]",
                                                             u"k=v=w", u"", u"[C]", u""}));
    EXPECT_EQ(ini.ReadString(u"B", u"k", u""), u"v=w");
    EXPECT_EQ(ini.ReadString(u"B", u"missing", u"dflt"), u"dflt");
    EXPECT_EQ(ini.ReadString(u"Nowhere", u"k", u"dflt"), u"dflt");
}

TEST_F(IniFile, DuplicateSectionsSurviveAndTheFirstWins)
{
    // The third header differs from the first only in case, so it is a duplicate of "S" that stays
    // separate.
    TCryptedIniFile ini(Write("[S]\r\nk=first\r\n[T]\r\n[s]\r\nk=second\r\nj=only here\r\n"));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::u16string>{u"S", u"T", u"s"}));
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"first");
    EXPECT_EQ(ini.ReadString(u"S", u"j", u"none"), u"none");
    // The write goes into the first "S" section, not into the one that already holds "j".
    ini.WriteString(u"S", u"j", u"new");
    EXPECT_EQ(ini.ReadSectionValues(u"S"), (std::vector<std::u16string>{u"k=first", u"j=new"}));
    // Erasing removes only the first "S", which makes the former "[s]" the one found.
    ini.EraseSection(u"S");
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"second");
    EXPECT_EQ(ini.ReadSection(u"S"), (std::vector<std::u16string>{u"k", u"j"}));
    ini.DeleteKey(u"S", u"K");
    EXPECT_EQ(ini.ReadSection(u"S"), (std::vector<std::u16string>{u"j"}));
    ini.Clear();
    EXPECT_TRUE(ini.GetStrings().empty());
}

TEST_F(IniFile, ByteOrderMarksAndOlderEncodings)
{
    // Each case holds the same text in a different encoding; the Windows-1252 bytes are not valid
    // UTF-8 and so take the fallback path.
    const struct
    {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"utf8-bom", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9t\xC3\xA9\r\n"},
        {"utf8", "[S]\r\nk=\xC3\xA9t\xC3\xA9\r\n"},
        {"utf16le", "\xFF\xFE" + Utf16Bytes(u"[S]\r\nk=été\r\n", false)},
        {"utf16be", "\xFE\xFF" + Utf16Bytes(u"[S]\r\nk=été\r\n", true)},
        {"windows-1252", "[S]\r\nk=\xE9t\xE9\r\n"},
    };
    for (const auto &c : cases) {
        const std::string path = Write(c.bytes, c.name);
        TCryptedIniFile ini(path);
        EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"été") << c.name;
        ini.UpdateFile();
        // always written back as UTF-8 without a byte-order mark
        EXPECT_EQ(Read(path), "[S]\r\nk=\xC3\xA9t\xC3\xA9\r\n\r\n") << c.name;
        EXPECT_FALSE(ini.Crypted());
    }
}

TEST_F(IniFile, MissingAndEmptyFilesAreEmptyButUnreadableOnesRaise)
{
    // A missing file and an empty one both give an object without sections, while a directory
    // exists but cannot be read and must raise.
    EXPECT_TRUE(TCryptedIniFile((FDir / "none.ini").string()).GetStrings().empty());
    EXPECT_TRUE(TCryptedIniFile(Write("", "empty.ini")).GetStrings().empty());
    fs::create_directories(FDir / "folder.ini");
    EXPECT_THROW(TCryptedIniFile((FDir / "folder.ini").string()), EStreamError);
}

TEST_F(IniFile, ProtectedFileIsUnreadableHereAndNeverOverwritten)
{
    // Any bytes after the header do here, since the default protection fails before the payload
    // matters.
    const std::string bytes = "!CP alice on DESKTOP\r\nUFJPVAAAAA==\r\n";
    const std::string path = Write(bytes);
    try {
        TCryptedIniFile ini(path);
        FAIL() << "a protected file was read";
    } catch (const ECryptedIniFileError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to read crypted ini file \"" + path +
                      "\" (The data protection service is not available on this system)");
    }
    // The test expects the settings functions to return the default for an unreadable protected
    // file and to leave its bytes untouched on a write.
    EXPECT_EQ(ReadSettingFrom(path, u"AutoUpdater", u"Disable", u"N"), u"N");
    WriteSettingTo(path, u"AutoUpdater", u"Disable", u"Y");
    EXPECT_EQ(Read(path), bytes);
}

std::string Compress(const std::string &text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string packed(size, '\0');
    // Level 9 is the level Deflate uses through Z_BEST_COMPRESSION, so the fixture matches what
    // UpdateFile would write.
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
              reinterpret_cast<const Bytef *>(text.data()), static_cast<uLong>(text.size()), 9);
    packed.resize(size);
    return packed;
}

std::string Uncompress(const std::string &packed)
{
    // Allows at most 4096 bytes of output, enough for these tests. A failure returns a marker text
    // so the expectation shows a readable mismatch.
    std::string text(4096, '\0');
    uLongf size = static_cast<uLongf>(text.size());
    if (uncompress(reinterpret_cast<Bytef *>(text.data()), &size,
                   reinterpret_cast<const Bytef *>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK)
        return "<not a zlib stream>";
    text.resize(size);
    return text;
}

/// A protected file as another session of the same user wrote it.
std::string ProtectedFileBytes(const std::string &text)
{
    return "!CP alice on DESKTOP\r\n" + EncodeBase64Lines(TXorProtection().Protect(Compress(text)));
}

/// The plain text inside a protected file.
std::string UnprotectedText(const std::string &bytes)
{
    return Uncompress(
        TXorProtection().Unprotect(DecodeBase64(bytes.substr(bytes.find("\r\n") + 2))));
}

TEST_F(IniFile, ProtectedFileStaysProtectedAfterAWrite)
{
    SetDataProtection(std::make_shared<TXorProtection>());
    const std::string path = Write(ProtectedFileBytes("[S]\r\nk=v\r\n"));
    EXPECT_EQ(ReadSettingFrom(path, u"S", u"k", u""), u"v");

    // A 300-character value makes the base64 body span several lines and lets the test check that
    // no run of 'x' appears in clear.
    const std::u16string longValue(300, u'x');
    WriteSettingTo(path, u"S", u"long", longValue);
    const std::string written = Read(path);
    ASSERT_TRUE(written.starts_with("!CP " + CurrentUserName() + " on " + ComputerName() + "\r\n"))
        << written.substr(0, 40);
    EXPECT_EQ(written.find("xxxx"), std::string::npos); // nothing in clear
    const std::string body = written.substr(written.find("\r\n") + 2);
    std::size_t lineStart = 0;
    // Every line before the last must be exactly 76 characters; the last may be shorter and has no
    // trailing CR LF.
    for (std::size_t at = body.find("\r\n"); at != std::string::npos;
         at = body.find("\r\n", lineStart)) {
        EXPECT_EQ(at - lineStart, 76u);
        lineStart = at + 2;
    }
    EXPECT_LE(body.size() - lineStart, 76u);
    EXPECT_FALSE(body.ends_with("\r\n"));
    // The rewritten text keeps the section as read, appends the new key, and ends with the blank
    // line GetStrings adds after each section.
    EXPECT_EQ(UnprotectedText(written), "[S]\r\nk=v\r\nlong=" + std::string(300, 'x') + "\r\n\r\n");

    // a plain file stays plain under the same service
    const std::string plainPath = Write("[A]\r\nk=1\r\n", "plain.ini");
    // A plain file stays plain with a working protection installed, since only a file read
    // protected is written protected.
    WriteSettingTo(plainPath, u"A", u"k", u"2");
    EXPECT_EQ(Read(plainPath), "[A]\r\nk=2\r\n\r\n");
}

TEST_F(IniFile, EmptyProtectedFileIsWrittenAsOneLineBreak)
{
    SetDataProtection(std::make_shared<TXorProtection>());
    // A payload holding only a comment parses to no sections, which sends UpdateFile into its
    // empty-text case.
    const std::string path = Write(ProtectedFileBytes("; nothing but a comment\r\n"));
    TCryptedIniFile ini(path);
    EXPECT_TRUE(ini.Crypted());
    EXPECT_TRUE(ini.GetStrings().empty());
    ini.UpdateFile();
    EXPECT_EQ(UnprotectedText(Read(path)), "\r\n");
}

TEST_F(IniFile, DamagedProtectedFileNamesTheFailure)
{
    SetDataProtection(std::make_shared<TXorProtection>());
    const struct
    {
        const char *name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"foreign.ini", "!CP x on y\r\n" + EncodeBase64Lines("not protected here"),
         "The data is invalid. It was not protected here."},
        {"damaged.ini",
         "!CP x on y\r\n" + EncodeBase64Lines(TXorProtection().Protect("\x78\x01junk")),
         "The protected settings are damaged"},
        {"header-only.ini", "!CP x on y", "The data is invalid. It was not protected here."},
    };
    for (const auto &c : cases) {
        const std::string path = Write(c.bytes, c.name);
        try {
            TCryptedIniFile ini(path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const ECryptedIniFileError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "Unable to read crypted ini file \"" + path + "\" (" + c.reason + ")");
        }
        // After each failure a write must leave the file exactly as it was.
        WriteSettingTo(path, u"S", u"k", u"v");
        EXPECT_EQ(Read(path), c.bytes) << c.name;
    }
}

TEST(Base64, EncodesAndDecodesTheStandardAlphabet)
{
    const struct
    {
        std::string bytes;
        std::string text;
    } cases[] = {{"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}};
    for (const auto &c : cases) {
        EXPECT_EQ(EncodeBase64Lines(c.bytes), c.text);
        EXPECT_EQ(DecodeBase64(c.text), c.bytes);
    }
    // characters outside the alphabet are skipped, line breaks included
    EXPECT_EQ(DecodeBase64("Zm9v\r\nYm\x01"
                           "Fy*"),
              "foobar");
    // 114 bytes make 38 groups, so 152 characters with one CR LF after the 76th.
    const std::string encoded = EncodeBase64Lines(std::string(114, 'a'));
    EXPECT_EQ(encoded.size(), 152u + 2u);
    EXPECT_EQ(encoded.find("\r\n"), 76u);
    EXPECT_EQ(DecodeBase64(encoded), std::string(114, 'a'));
}

} // namespace
} // namespace qvb
