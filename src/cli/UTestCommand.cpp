// qvb test: decodes every entry, checks each decoded size against the directory, and
// checks every NAME.sha3 entry against its sibling NAME.
#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"

#include <cstring>
#include <map>
#include <ostream>

namespace qvb {

namespace {

// The usage text is printed on --help, and it is also handed to argument parsing and archive
// opening, which use it when the command line or archive cannot be used.
constexpr const char *kTestUsage = R"(Usage: qvb test ARCHIVE [--key KEY]

Decodes every entry of the archive and checks every NAME.sha3 entry (a 32-byte SHA3-256
digest) against the entry NAME beside it. Prints one line per failure on stderr and a
summary on stdout; exits with 1 when anything failed.

Options:
  --key KEY   the key of enciphered entries (as Windows-1252 bytes)
)";

constexpr std::u16string_view kDigestSuffix = u".sha3";
// This is the length of a SHA3-256 digest. The sink keeps one byte more than this as its head, so
// a digest entry that runs past 32 bytes is still more than 32 bytes long in the head.
constexpr std::size_t kDigestSize = 32;

// Where decoded bytes go: counted, optionally hashed, the first few kept.
class TCheckingSink final : public TStream
{
public:
    // The SHA3 context is set up only when a digest is wanted. Digest() is called only for sinks
    // that were built with true.
    explicit TCheckingSink(bool digest)
        : FDigest(digest)
    {
        if (FDigest)
            Sha3Init(FContext, saSha3_256);
    }
    // Nothing is ever read back from this stream: it only takes writes.
    std::int64_t Read(void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        if (FDigest)
            Sha3Update(FContext, buffer, static_cast<std::size_t>(count));
        // The head grows until it holds 33 bytes. For example, a first write of 100 bytes appends
        // only 33 of them, and every later write appends none.
        if (FHead.size() < kDigestSize + 1)
            FHead.append(static_cast<const char *>(buffer),
                         std::min<std::size_t>(static_cast<std::size_t>(count),
                                               kDigestSize + 1 - FHead.size()));
        FWritten += count;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        // The only seek allowed is one whose target works out to the current byte count. Any other
        // seek throws.
        if (SeekTarget(offset, origin, FWritten, FWritten) != FWritten)
            throw EStreamError("The checking sink cannot seek");
        return FWritten;
    }
    std::int64_t Size() override { return FWritten; }
    std::int64_t Written() const { return FWritten; }
    const std::string &Head() const { return FHead; }
    // This finishes the context, so it is called at most once, after the entry has been fully
    // written.
    std::string Digest() { return Sha3Final(FContext); }

private:
    bool FDigest;
    TSha3Context FContext;
    std::string FHead;
    std::int64_t FWritten = 0;
};

// The counters build up across the whole recursive walk and feed the summary. keyGiven decides
// whether rc5 entries are decoded or counted as enciphered.
struct TTestRun
{
    std::ostream &err;
    bool keyGiven;
    std::int64_t tested = 0;
    std::int64_t failed = 0;
    std::int64_t enciphered = 0; ///< not tested: enciphered, and no key given
    // This counts sidecar pairs that were actually compared, and it chooses the wording of the
    // all-good summary.
    std::int64_t digestsCompared = 0;

    // The path is built from the root down to the entry. The walk stops at the root, whose
    // Parent() is null, so the root's name is left out: a file "a" in "x" under the root gives {x,
    // a}.
    void Fail(const TQVBDirectory &directory, const TQVBFile &file, const std::string &reason,
              int style)
    {
        ++failed;
        std::vector<std::u16string> path{file.Name()};
        for (const TQVBDirectory *d = &directory; d->Parent() != nullptr; d = d->Parent())
            path.insert(path.begin(), d->Name());
        err << "qvb: " << EntryFailureText(path, reason, style, keyGiven) << "\n";
    }

    // Every entry here is decoded first, then the digest pairs are compared, and only then are the
    // subdirectories walked, depth first.
    void TestDirectory(const TQVBDirectory &directory, TProgressLine &progress)
    {
        // Exact names: the first entry of each name, as lookups find it.
        std::map<std::u16string, const TQVBFile *> byName;
        for (std::int32_t i = 0; i < directory.FileCount(); ++i)
            byName.emplace(directory.GetFiles(i)->Name(), directory.GetFiles(i));
        // Only the first entry of a name takes part in digest pairing. Later entries with the same
        // name are still decoded and size-checked.
        const auto isFirst = [&](const TQVBFile *file) {
            const auto found = byName.find(file->Name());
            return found != byName.end() && found->second == file;
        };
        std::map<const TQVBFile *, std::string> digests;  // NAME -> its SHA3-256
        std::map<const TQVBFile *, std::string> sidecars; // NAME.sha3 -> its bytes

        for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
            TQVBFile &file = *directory.GetFiles(i);
            // Skipped entries are counted before `tested`, so an enciphered entry is never counted
            // as tested.
            if (file.CompressionStyle() == csCryptRC5 && !keyGiven) {
                ++enciphered; // said once for all at the end
                continue;
            }
            ++tested;
            if (progress.Enabled())
                progress.Show(DisplayEntryPath(directory, file.Name()));
            const std::u16string &name = file.Name();
            // An entry is hashed only when an entry named NAME.sha3 exists in this directory.
            const bool hasSidecar =
                isFirst(&file) && byName.count(name + std::u16string(kDigestSuffix));
            TCheckingSink sink(hasSidecar);
            try {
                file.ReadToStream(sink);
            } catch (const std::exception &e) {
                progress.Clear();
                // A decode failure passes the entry's own compression style, while a size mismatch
                // passes csNoCompression.
                Fail(directory, file, ErrorText(e), file.CompressionStyle());
                continue;
            }
            // A negative ActualSize counts as 0. An entry whose Size() is 0 or less passes
            // whenever it decoded nothing: with ActualSize 10, Size 0 and 0 bytes written, it
            // passes.
            if (sink.Written() != std::max<std::int64_t>(file.ActualSize(), 0) &&
                !(file.Size() <= 0 && sink.Written() == 0)) {
                progress.Clear();
                Fail(directory, file,
                     FormatText("decoded %lld bytes, the directory says %lld",
                                static_cast<long long>(sink.Written()),
                                static_cast<long long>(file.ActualSize())),
                     csNoCompression);
                continue;
            }
            // A digest is stored only after the size check passes, so a sibling that failed has no
            // digest and its pair is skipped below.
            if (hasSidecar)
                digests[&file] = sink.Digest();
            // The name must be longer than the suffix, so an entry named just ".sha3" is not
            // treated as a sidecar.
            if (name.size() > kDigestSuffix.size() &&
                std::u16string_view(name).substr(name.size() - kDigestSuffix.size()) ==
                    kDigestSuffix &&
                isFirst(&file)) {
                std::string head = sink.Head();
                // When the entry is not exactly 32 bytes, its head is emptied, so the size check
                // below reports it.
                if (sink.Written() != static_cast<std::int64_t>(kDigestSize))
                    head.clear();
                sidecars[&file] = head;
            }
        }
        // The comparison waits until the whole directory is decoded, because a sidecar may come
        // before its sibling. The loop follows the map's pointer order.
        for (const auto &[sidecar, bytes] : sidecars) {
            const std::u16string &name = sidecar->Name();
            const auto sibling = byName.find(name.substr(0, name.size() - kDigestSuffix.size()));
            if (sibling == byName.end())
                continue;
            const auto digest = digests.find(sibling->second);
            if (digest == digests.end())
                continue; // the sibling failed to decode: already reported
            progress.Clear();
            ++digestsCompared;
            // A sidecar of the wrong size is blamed on the sidecar itself, while a digest mismatch
            // is blamed on the sibling.
            if (bytes.size() != kDigestSize) {
                Fail(directory, *sidecar, "a digest entry must hold 32 bytes", csNoCompression);
            } else if (bytes != digest->second) {
                Fail(directory, *sibling->second,
                     "the SHA3-256 digest does not match " + MessageName(name), csNoCompression);
            }
        }
        for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
            TestDirectory(*directory.GetDirectories(i), progress);
    }
};

} // namespace

// The command takes exactly one positional argument, the archive. It returns 0 only when nothing
// failed and nothing was left enciphered.
int RunTestCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    const TCommandArgs parsed = ParseCommandArgs(args, {"--key"}, {}, 1, 1, kTestUsage);
    if (parsed.help) {
        out << kTestUsage;
        return 0;
    }
    const auto archive = OpenArchiveForReading(parsed, "test", kTestUsage);
    // Whether a key was given is read from the opened archive's key, not from the option itself.
    TTestRun run{err, !archive->CryptKey().empty()};
    {
        // The progress line lives inside this block, so it is gone before the summary is printed.
        TProgressLine progress(err);
        run.TestDirectory(*archive->Root(), progress);
    }
    const auto entries = [](std::int64_t count) {
        return FormatText("%lld %s", static_cast<long long>(count),
                          count == 1 ? "entry" : "entries");
    };
    // Entries left enciphered make the exit code 1 even when nothing failed.
    if (run.enciphered > 0) {
        err << "qvb: " << entries(run.enciphered) << (run.enciphered == 1 ? " is" : " are")
            << " enciphered: give the key with --key\n";
        out << FormatText("%s tested, %lld failed, %lld not tested\n", entries(run.tested).c_str(),
                          static_cast<long long>(run.failed),
                          static_cast<long long>(run.enciphered));
        return 1;
    }
    if (run.failed > 0)
        out << FormatText("%s tested, %lld failed\n", entries(run.tested).c_str(),
                          static_cast<long long>(run.failed));
    else if (run.digestsCompared > 0 || run.tested == 0)
        out << entries(run.tested) << " tested, all good\n";
    else
        out << entries(run.tested)
            << " tested, all good: each one decoded, but the archive holds no digests to "
               "compare (qvb create --sha3 adds them)\n";
    return run.failed == 0 ? 0 : 1;
}

} // namespace qvb
