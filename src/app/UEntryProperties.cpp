// Entry properties and the texts that show them.
#include "app/UEntryProperties.h"

#include "app/UArchiveSearch.h"
#include "app/UArchiveTest.h"
#include "app/UExplorerJobs.h"
#include "app/UExplorerTexts.h"
#include "base/UText.h"
#include "services/UMultiLang.h"
#include "ui/UStrings.h"

namespace qvb {

namespace {

// This adds up everything below `directory`, recursively. The counts add each level's direct files
// and subfolders, while the sizes add files only. A folder with 2 files and 1 subfolder holding 3
// files gives fileCount 5 and folderCount 1.
void AddBelow(const TQVBDirectory &directory, TEntryProperties &properties)
{
    properties.fileCount += directory.FileCount();
    properties.folderCount += directory.DirectoryCount();
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        properties.actualSize += directory.GetFiles(i)->ActualSize();
        properties.storedSize += directory.GetFiles(i)->Size();
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        AddBelow(*directory.GetDirectories(i), properties);
}

// The short form from FormatByteSize is followed by the exact count in parentheses. The count is
// passed as long long to the "%d" format.
std::u16string SizeText(std::int64_t bytes)
{
    return FormatByteSize(bytes, u"B") + u" (" +
           FormatTranslated(u"%d bytes", {static_cast<long long>(bytes)}) + u")";
}

} // namespace

// The descriptive style names are translated. UCL, Deflate and LZMA are shown as they are. An
// unknown value shows its number.
std::u16string StyleDisplayName(int style)
{
    switch (style) {
    case csNoCompression:
        return TranslateText(u"Stored");
    case csFastest:
        return TranslateText(u"Fast LZ");
    case csAutomatic:
        return TranslateText(u"Automatic");
    case csCryptRC5:
        return TranslateText(u"RC5 (enciphered)");
    case csUCL:
        return u"UCL";
    case csDeflate:
        return u"Deflate";
    case csLZMA:
        return u"LZMA";
    case csLZMAexe:
        return TranslateText(u"LZMA with the x86 filter");
    default:
        return FormatTranslated(u"Unknown style %d", {style});
    }
}

// The directory's fields are filled in first. Without a companion the result keeps dsNone. With
// one, the state stays dsUnchecked until both decodings succeed, and each early return leaves its
// reason in digestNote.
TEntryProperties FileProperties(TQVBFile &file, const std::atomic<bool> *cancel)
{
    TEntryProperties properties;
    properties.name = file.Name();
    // A file without a parent is shown in "\".
    properties.folder = file.Parent() != nullptr ? FolderPathText(*file.Parent()) : u"\\";
    properties.style = file.CompressionStyle();
    properties.actualSize = file.ActualSize();
    properties.storedSize = file.Size();
    properties.offset = file.Offset();
    properties.enciphered = file.CompressionStyle() == csCryptRC5;
    TQVBFile *companion = DigestCompanion(file);
    if (companion == nullptr)
        return properties;
    properties.digestState = TDigestState::dsUnchecked;
    TDecodedEntry stored;
    try {
        // The companion is decoded with a limit one byte beyond kDigestSize. Its size must then
        // equal kDigestSize exactly.
        stored = DecodeEntry(*companion, false, kDigestSize + 1, cancel);
    } catch (const EWorkCancelled &) {
        throw;
    } catch (const std::exception &e) {
        properties.digestNote =
            FormatTranslated(u"the digest entry cannot be read: %s", {Utf8ToUtf16(ErrorText(e))});
        return properties;
    }
    if (stored.size != static_cast<std::int64_t>(kDigestSize)) {
        properties.digestNote = TranslateText(u"a digest entry must hold 32 bytes");
        return properties;
    }
    // The stored digest is kept even when the check stops below, so Rows shows it above the note.
    properties.storedDigest = HexText(stored.head);
    const TQVBObject *owner = file.Owner();
    // An enciphered entry is not decoded without a key; the note asks for the key instead of
    // reporting a decoding error. A file with no owner is handled the same way.
    if (properties.enciphered && (owner == nullptr || owner->CryptKey().empty())) {
        properties.digestNote = TranslateText(u"the entry is enciphered: give the key to check it");
        return properties;
    }
    try {
        // The whole entry is decoded for its SHA3-256. The raw bytes of decoded.sha3 are compared
        // with the companion's bytes; the hexadecimal texts are only for display.
        const TDecodedEntry decoded = DecodeEntry(file, true, 0, cancel);
        properties.actualDigest = HexText(decoded.sha3);
        properties.digestState =
            decoded.sha3 == stored.head ? TDigestState::dsGood : TDigestState::dsBad;
    } catch (const EWorkCancelled &) {
        throw;
    } catch (const std::exception &e) {
        properties.digestNote =
            FormatTranslated(u"the entry cannot be read: %s", {Utf8ToUtf16(ErrorText(e))});
    }
    return properties;
}

// The root has no parent: it is named "\" and gets an empty folder, so Rows leaves out its Folder
// line.
TEntryProperties FolderProperties(const TQVBDirectory &directory)
{
    TEntryProperties properties;
    properties.isFolder = true;
    properties.name = directory.Parent() != nullptr ? directory.Name() : u"\\";
    properties.folder = directory.Parent() != nullptr ? FolderPathText(*directory.Parent()) : u"";
    AddBelow(directory, properties);
    return properties;
}

// A folder gets Name, Folder, Contains, the two sizes and Ratio. A file gets Style, the sizes,
// Ratio, Enciphered, Position and the SHA3-256 line instead of Contains.
std::vector<std::pair<std::u16string, std::u16string>> TEntryProperties::Rows() const
{
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    rows.emplace_back(TranslateText(u"Name"), name);
    if (!folder.empty())
        rows.emplace_back(TranslateText(u"Folder"), folder);
    if (isFolder) {
        rows.emplace_back(
            TranslateText(u"Contains"),
            FormatTranslated(u"%d files, %d folders", {static_cast<long long>(fileCount),
                                                       static_cast<long long>(folderCount)}));
        rows.emplace_back(TranslateText(u"Actual Size"), SizeText(actualSize));
        rows.emplace_back(TranslateText(u"Stored Size"), SizeText(storedSize));
        rows.emplace_back(TranslateText(u"Ratio"), RatioText(storedSize, actualSize));
        return rows;
    }
    rows.emplace_back(TranslateText(u"Style"), StyleDisplayName(style));
    rows.emplace_back(TranslateText(u"Actual Size"), SizeText(actualSize));
    rows.emplace_back(TranslateText(u"Stored Size"), SizeText(storedSize));
    rows.emplace_back(TranslateText(u"Ratio"), RatioText(storedSize, actualSize));
    rows.emplace_back(TranslateText(u"Enciphered"),
                      TranslateText(enciphered ? u"Yes (RC5)" : u"No"));
    // The position runs from the offset to the offset plus the stored size. An offset of 100 with
    // 50 stored bytes reads "bytes 100 to 150".
    rows.emplace_back(TranslateText(u"Position"),
                      FormatTranslated(u"bytes %d to %d of the archive",
                                       {static_cast<long long>(offset),
                                        static_cast<long long>(offset + storedSize)}));
    std::u16string digest;
    switch (digestState) {
    case TDigestState::dsNone:
        digest = TranslateText(u"none (no .sha3 companion)");
        break;
    case TDigestState::dsGood:
        digest = Utf8ToUtf16(storedDigest) + u"\n" + TranslateText(u"Good: the entry matches it.");
        break;
    case TDigestState::dsBad:
        digest = Utf8ToUtf16(storedDigest) + u"\n" +
                 FormatTranslated(u"Bad: the entry's SHA3-256 is %s.", {Utf8ToUtf16(actualDigest)});
        break;
    case TDigestState::dsUnchecked:
        // storedDigest is empty when the companion could not be read or had the wrong size, so
        // only the note is shown then.
        digest = (storedDigest.empty() ? u"" : Utf8ToUtf16(storedDigest) + u"\n") +
                 FormatTranslated(u"Not checked: %s.", {digestNote});
        break;
    }
    rows.emplace_back(u"SHA3-256", digest);
    return rows;
}

} // namespace qvb
