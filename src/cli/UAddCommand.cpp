// qvb add: disk files and folders added to an archive (made when missing).
#include "archive/QVBListing.h"
#include "cli/UArchiveChange.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"

#include <limits>
#include <ostream>

namespace qvb {

namespace {

constexpr const char *kAddUsage =
    R"(Usage: qvb add ARCHIVE PATH... [--to DIR] [--style STYLE] [--key KEY] [--sha3] [--replace]

Adds the files and folders PATH (folders with their subfolders, by the rules of create)
to ARCHIVE, which is made when missing. The entries already there are copied as they are
stored, enciphered ones too, without their key. A name that is already taken is refused
before anything is written, unless --replace is given; a replaced file's .sha3 digest is
written anew. ARCHIVE is replaced only when the new archive is complete.

Options:
  --to DIR         the folder of the archive to add to ("/" between names; made when
                   missing); the root by default
  --style STYLE    none, fastest, automatic (the default), rc5, ucl, deflate, lzma or
                   lzmaexe, for the added files
  --key KEY        the key for --style rc5 (Windows-1252 bytes; required with rc5)
  --sha3           add NAME.sha3 after each added file: its SHA3-256 digest (32 bytes)
  --replace        let added files replace files of the same name
)";

// Maps a --style word to its style by comparing it with CompressionStyleName of each value from
// csNoCompression to csLZMAexe; an unknown word raises a usage error carrying the add usage text.
TQVBCompressionStyle StyleArgument(const std::string &name)
{
    for (int style = csNoCompression; style <= csLZMAexe; ++style)
        if (CompressionStyleName(style) == name)
            return static_cast<TQVBCompressionStyle>(style);
    throw EUsageError("add: unknown style '" + name + "'", kAddUsage);
}

} // namespace

int RunAddCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    // ARCHIVE and at least one PATH are required (2 positionals minimum, no upper bound); --to,
    // --style and --key take values, while --sha3 and --replace are flags.
    const TCommandArgs parsed =
        ParseCommandArgs(args, {"--to", "--style", "--key"}, {"--sha3", "--replace"}, 2,
                         std::numeric_limits<std::size_t>::max(), kAddUsage);
    if (parsed.help) {
        out << kAddUsage;
        return 0;
    }
    TQVBArchiveChanges changes;
    changes.style = StyleArgument(parsed.Value("--style", "automatic"));
    // Key and rc5 must come together: a key with another style, a key empty after conversion, or
    // rc5 without a key are refused before the archive is opened.
    if (parsed.Has("--key")) {
        if (changes.style != csCryptRC5)
            throw EUsageError("add: --key is used only with --style rc5", kAddUsage);
        changes.cryptKey = ArgumentToAnsi(parsed.Value("--key"), "add: the key", kAddUsage);
        if (changes.cryptKey.empty())
            throw EUsageError("add: the key is empty", kAddUsage);
    } else if (changes.style == csCryptRC5) {
        throw EUsageError("add: --style rc5 needs --key", kAddUsage);
    }
    // Every PATH goes to the same archive folder, converted once here.
    const std::u16string into = EntryPathArgument(parsed.Value("--to"), "add", kAddUsage);
    // Positional 0 is ARCHIVE, so the additions start at index 1.
    for (std::size_t i = 1; i < parsed.positional.size(); ++i)
        changes.additions.push_back({parsed.positional[i], into});
    changes.hashSha3 = parsed.Has("--sha3");
    changes.replace = parsed.Has("--replace");
    // true lets ChangeArchive make a missing archive; its result, 0 or 1 when entries were
    // skipped, becomes the exit code.
    return ChangeArchive(parsed.positional[0], changes, true, err);
}

} // namespace qvb
