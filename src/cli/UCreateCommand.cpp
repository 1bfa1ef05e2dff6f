// qvb create: stores a disk folder into a new archive. The archive object writes it to a
// temporary file beside its target and renames it into place only once complete, so a
// failure never leaves a half-written archive nor touches an existing one.
#include "archive/QVBArchive.h"
#include "archive/QVBListing.h"
#include "base/UCompareText.h"
#include "base/UText.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <unordered_map>
#include <vector>

namespace qvb {

namespace {

constexpr const char *kCreateUsage =
    R"(Usage: qvb create ARCHIVE FOLDER [--style STYLE] [--sha3] [--no-recurse] [--mask MASK]
                   [--exclude MASK]... [--label TEXT] [--non-unicode] [--key KEY]

Stores the files of FOLDER, and its subfolders, into the new archive ARCHIVE (version
1.01). Folders whose names start with "." and names listed in a folder's ".hidden" file
are left out; links to files are stored with their content. What cannot be stored (a
file or folder that cannot be read, a name the archive cannot hold, a link to a folder,
anything else that is not a file) is skipped with a warning: the archive holds the rest,
and qvb exits with 1. An existing ARCHIVE is replaced only when the new one is complete.

Options:
  --style STYLE    none, fastest, automatic (the default), rc5, ucl, deflate, lzma or
                   lzmaexe (lzma with the x86 call filter for .exe and .dll files, plain
                   lzma for the others)
  --sha3           add NAME.sha3 after each file: its SHA3-256 digest (32 bytes)
  --no-recurse     store the files of FOLDER only
  --mask MASK      store only files and enter only folders whose names fit MASK
                   ("*" and "?" wildcards, case ignored)
  --exclude MASK   leave out files whose names and folders whose full paths fit MASK
                   (may be given more than once)
  --label TEXT     the archive's label (Windows-1252, at most 32 bytes are kept)
  --non-unicode    write version 1.00 (names as Windows-1252 bytes)
  --key KEY        the key for --style rc5 (Windows-1252 bytes; required with rc5)
)";

TQVBCompressionStyle StyleArgument(const std::string &name)
{
    for (int style = csNoCompression; style <= csLZMAexe; ++style)
        if (CompressionStyleName(style) == name)
            return static_cast<TQVBCompressionStyle>(style);
    throw EUsageError("create: unknown style '" + name + "'", kCreateUsage);
}

// Warns of names in one folder that differ only in case: the archive's lookups ignore
// case, so only the first of them can be found by name. Names are grouped by their ASCII
// letters folded; the few that hold other characters are compared pairwise as well.
template <class TNode, class TGet>
void WarnAboutCaseTwins(const TQVBDirectory &directory, std::int32_t count, TGet get,
                        std::ostream &err)
{
    constexpr std::size_t kMaxPairwise = 2000;
    std::unordered_map<std::u16string, const TNode *> byFolded;
    std::vector<const TNode *> nonAscii;
    const auto warn = [&](const TNode &first, const TNode &second) {
        err << "qvb: warning: " << DisplayEntryPath(directory, second.Name())
            << ": differs only in case from " << MessageName(first.Name())
            << " (lookups in the archive ignore case and find the first)\n";
    };
    for (std::int32_t i = 0; i < count; ++i) {
        const TNode &node = *get(i);
        std::u16string folded = node.Name();
        for (char16_t &c : folded)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        const auto [found, added] = byFolded.emplace(std::move(folded), &node);
        if (!added && SameTextNoCase(found->second->Name(), node.Name())) {
            warn(*found->second, node);
            continue;
        }
        if (IsAscii(node.Name()))
            continue;
        for (const TNode *other : nonAscii)
            if (SameTextNoCase(other->Name(), node.Name())) {
                warn(*other, node);
                break;
            }
        if (nonAscii.size() < kMaxPairwise)
            nonAscii.push_back(&node);
    }
}

void WarnAboutCaseTwins(const TQVBDirectory &directory, std::ostream &err)
{
    WarnAboutCaseTwins<TQVBFile>(
        directory, directory.FileCount(), [&](std::int32_t i) { return directory.GetFiles(i); },
        err);
    WarnAboutCaseTwins<TQVBDirectory>(
        directory, directory.DirectoryCount(),
        [&](std::int32_t i) { return directory.GetDirectories(i); }, err);
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        WarnAboutCaseTwins(*directory.GetDirectories(i), err);
}

} // namespace

int RunCreateCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    const TCommandArgs parsed =
        ParseCommandArgs(args, {"--style", "--mask", "--exclude", "--label", "--key"},
                         {"--sha3", "--no-recurse", "--non-unicode"}, 2, 2, kCreateUsage);
    if (parsed.help) {
        out << kCreateUsage;
        return 0;
    }
    const TQVBCompressionStyle style = StyleArgument(parsed.Value("--style", "automatic"));
    std::string key;
    if (parsed.Has("--key")) {
        if (style != csCryptRC5)
            throw EUsageError("create: --key is used only with --style rc5", kCreateUsage);
        key = ArgumentToAnsi(parsed.Value("--key"), "create: the key", kCreateUsage);
        if (key.empty())
            throw EUsageError("create: the key is empty", kCreateUsage);
    } else if (style == csCryptRC5) {
        throw EUsageError("create: --style rc5 needs --key", kCreateUsage);
    }
    const std::string label =
        ArgumentToAnsi(parsed.Value("--label"), "create: the label", kCreateUsage);
    std::u16string mask;
    if (!TryUtf8ToUtf16(parsed.Value("--mask"), mask))
        throw EUsageError("create: the mask is not valid UTF-8", kCreateUsage);
    TMaskArray exclusions;
    for (const std::string &exclusion : parsed.Values("--exclude")) {
        std::u16string text;
        if (!TryUtf8ToUtf16(exclusion, text))
            throw EUsageError("create: an exclusion mask is not valid UTF-8", kCreateUsage);
        exclusions.push_back(std::move(text));
    }
    TQVBStoreDirectoryOptions options = 0;
    if (!parsed.Has("--no-recurse"))
        options |= sdoRecurse;
    if (parsed.Has("--sha3"))
        options |= sdoHashSha3;

    const std::string shownName = MessagePath(parsed.positional[0]);
    TProgressLine progress(err);
    std::int64_t skipped = 0;
    std::unique_ptr<TQVBObject> archive;
    try {
        archive = TQVBObject::CreateNew(
            parsed.positional[0],
            parsed.Has("--non-unicode") ? TQVBObjectOptions{qvbooNonUnicode} : 0U);
        archive->SetIDString(label);
        archive->SetCryptKey(key);
        TQVBCompressionProgressEvent onProgress;
        if (progress.Enabled())
            onProgress = [&progress](const std::u16string &name, std::int32_t size,
                                     std::int32_t processed, std::int32_t compressed) {
                const long long percent = static_cast<long long>(compressed) * 100 /
                                          (static_cast<long long>(processed) + 1);
                progress.Show(FormatText("%s : %6d / %6d bytes ( %2lld%% )",
                                         MessageName(name).c_str(), processed, size, percent));
            };
        archive->Root()->StoreSystemDirectory(
            parsed.positional[1], mask, options, onProgress, style, exclusions,
            [&](const std::string &path, const std::string &reason) {
                progress.Clear();
                ++skipped;
                err << "qvb: warning: " << MessagePath(path) << ": " << reason << "\n";
            });
        WarnAboutCaseTwins(*archive->Root(), err);
        archive->Finish(); // renamed into place only now
    } catch (...) {
        progress.Clear();
        const int writeError = archive != nullptr ? archive->WriteErrorCode() : 0;
        if (archive != nullptr)
            archive->Abandon();
        // the archive's own file failed (a full disk): say so, whatever file was being read
        if (writeError != 0)
            throw EFCreateError(
                FormatText("cannot write %s: %s", shownName.c_str(), std::strerror(writeError)));
        throw;
    }
    if (skipped > 0) {
        err << FormatText("qvb: %lld %s skipped (see the warnings above); the archive holds "
                          "everything else\n",
                          static_cast<long long>(skipped),
                          skipped == 1 ? "entry was" : "entries were");
        return 1;
    }
    return 0;
}

} // namespace qvb
