// Decoding entries to check them, and the archive test.
#include "app/UArchiveTest.h"

#include "app/UExplorerJobs.h"
#include "base/UText.h"
#include "codecs/USha3.h"
#include "services/UMultiLang.h"

#include <map>

namespace qvb {

namespace {

/// Where decoded bytes go: counted, optionally hashed, the first few kept; a cancel ends
/// the decoding at its next write.
class TCheckingSink final : public TStream
{
public:
    /// Raised by a sink that has kept all it was asked for and stops there.
    struct TEnough
    {
    };

    // The SHA3 context is set up only when a digest is asked for; Write and Result touch it under
    // the same condition.
    TCheckingSink(bool digest, std::size_t keep, const std::atomic<bool> *cancel, bool stopAtKeep)
        : FDigest(digest)
        , FKeep(keep)
        , FCancel(cancel)
        , FStopAtKeep(stopAtKeep)
    {
        if (FDigest)
            Sha3Init(FContext, saSha3_256);
    }
    // The sink only receives decoded bytes, so reading always yields nothing.
    std::int64_t Read(void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
    // The cancel check comes first, so a cancel ends decoding at the next write. Every chunk is
    // hashed and counted whole, but only the part that fits is kept: with keep 33, 30 bytes held
    // and a 100-byte write, 3 bytes are appended and FWritten grows by 100.
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        if (FCancel != nullptr && FCancel->load(std::memory_order_relaxed))
            throw EWorkCancelled();
        if (FDigest)
            Sha3Update(FContext, buffer, static_cast<std::size_t>(count));
        if (FHead.size() < FKeep)
            FHead.append(
                static_cast<const char *>(buffer),
                std::min<std::size_t>(static_cast<std::size_t>(count), FKeep - FHead.size()));
        FWritten += count;
        // FFull is set before TEnough is thrown, so DecodeEntry can recognise this stop even when
        // a decoder wraps the exception. With keep 0 the very first write stops.
        if (FStopAtKeep && FHead.size() >= FKeep) {
            FFull = true;
            throw TEnough();
        }
        return count;
    }
    bool Full() const { return FFull; }
    // The only target accepted is the current end, with FWritten serving as both the position and
    // the size. Any other target raises EStreamError.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        if (SeekTarget(offset, origin, FWritten, FWritten) != FWritten)
            throw EStreamError("The checking sink cannot seek");
        return FWritten;
    }
    std::int64_t Size() override { return FWritten; }

    // The kept head is moved out and the hash is finalised here, so the result is taken once,
    // after the writes.
    TDecodedEntry Result()
    {
        TDecodedEntry result;
        result.size = FWritten;
        result.head = std::move(FHead);
        if (FDigest)
            result.sha3 = Sha3Final(FContext);
        return result;
    }

private:
    bool FDigest;
    std::size_t FKeep;
    const std::atomic<bool> *FCancel;
    bool FStopAtKeep;
    bool FFull = false;
    TSha3Context FContext;
    std::string FHead;
    std::int64_t FWritten = 0;
};

// The name must be longer than ".sha3", so an entry named just ".sha3" is not a companion.
bool IsDigestName(const std::u16string &name)
{
    return name.size() > kDigestSuffix.size() && name.ends_with(kDigestSuffix);
}

// This holds references to the archive and the callback, which TestArchive keeps alive for the
// whole run; the report collects every count and problem.
struct TTestRun
{
    const TQVBObject &archive;
    const std::function<void(const TQVBFile &)> &onFile;
    const std::atomic<bool> *cancel;
    TArchiveTestReport report;

    // Each failure adds to the failed count and records the entry's path; the entry still stays
    // counted as tested.
    void Fail(const TQVBFile &file, std::u16string message)
    {
        ++report.failed;
        report.problems.push_back({EntryPathInArchive(file), std::move(message), false});
    }

    void TestDirectory(const TQVBDirectory &directory)
    {
        // exact names: the first entry of each name, as lookups find it
        std::map<std::u16string, const TQVBFile *> byName;
        for (std::int32_t i = 0; i < directory.FileCount(); ++i)
            byName.emplace(directory.GetFiles(i)->Name(), directory.GetFiles(i));
        const auto isFirst = [&](const TQVBFile *file) {
            const auto found = byName.find(file->Name());
            return found != byName.end() && found->second == file;
        };
        std::map<const TQVBFile *, std::string> digests;  // NAME -> its SHA3-256
        std::map<const TQVBFile *, std::string> sidecars; // NAME.sha3 -> its bytes
        for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
            TQVBFile &file = *directory.GetFiles(i);
            const bool enciphered = file.CompressionStyle() == csCryptRC5;
            // Without the archive's key an enciphered entry is skipped before onFile and before
            // being counted as tested. It shows up only as a not-tested problem.
            if (enciphered && archive.CryptKey().empty()) {
                ++report.notTested;
                report.problems.push_back(
                    {EntryPathInArchive(file),
                     TranslateText(u"enciphered: not tested without the archive's key"), true});
                continue;
            }
            if (onFile)
                onFile(file);
            ++report.tested;
            // A file is hashed only if it is the first of its name and an exact "NAME.sha3" exists
            // in the same folder.
            const bool hasSidecar =
                isFirst(&file) && byName.count(file.Name() + std::u16string(kDigestSuffix)) != 0;
            TDecodedEntry decoded;
            try {
                // Keeping 33 bytes is enough to hold a whole 32-byte digest from a companion
                // entry.
                decoded = DecodeEntry(file, hasSidecar, kDigestSize + 1, cancel);
            } catch (const EWorkCancelled &) {
                // A cancel is rethrown so that it ends the whole test instead of being recorded as
                // this entry's failure.
                throw;
            } catch (const std::exception &e) {
                std::u16string message = Utf8ToUtf16(ErrorText(e));
                if (enciphered)
                    message += TranslateText(u" (the entry is enciphered: is the key right?)");
                Fail(file, std::move(message));
                continue;
            }
            // The expected size clamps ActualSize at 0, and a file whose Size is zero or less also
            // passes with nothing decoded. For example, ActualSize -1 expects 0 bytes.
            if (decoded.size != std::max<std::int64_t>(file.ActualSize(), 0) &&
                !(file.Size() <= 0 && decoded.size == 0)) {
                Fail(file, FormatTranslated(u"decoded %d bytes, the directory says %d",
                                            {static_cast<long long>(decoded.size),
                                             static_cast<long long>(file.ActualSize())}));
                continue;
            }
            // A digest is recorded only after the size check has passed, so a sibling that failed
            // is never compared.
            if (hasSidecar)
                digests[&file] = decoded.sha3;
            // A companion's bytes are kept only when it decoded to exactly 32 bytes. Otherwise ""
            // is stored, and that later fails the length check.
            if (IsDigestName(file.Name()) && isFirst(&file))
                sidecars[&file] =
                    decoded.size == static_cast<std::int64_t>(kDigestSize) ? decoded.head : "";
        }
        // Comparison waits until every file in the folder is decoded, because a companion may come
        // before or after its sibling.
        for (const auto &[sidecar, bytes] : sidecars) {
            const std::u16string &name = sidecar->Name();
            // Removing the suffix gives the sibling's name. A companion whose sibling is absent is
            // not compared.
            const auto sibling = byName.find(name.substr(0, name.size() - kDigestSuffix.size()));
            if (sibling == byName.end())
                continue;
            const auto digest = digests.find(sibling->second);
            if (digest == digests.end())
                continue; // the sibling failed to decode: already told
            // A companion is counted as compared even when its length is wrong and it is reported
            // as failed.
            ++report.digestsCompared;
            if (bytes.size() != kDigestSize)
                Fail(*sidecar, TranslateText(u"a digest entry must hold 32 bytes"));
            else if (bytes != digest->second)
                Fail(*sibling->second,
                     FormatTranslated(u"the SHA3-256 digest does not match %s", {name}));
        }
        // Subfolders are tested only after this folder's own files, recursing one level per folder
        // depth.
        for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
            TestDirectory(*directory.GetDirectories(i));
    }
};

} // namespace

TDecodedEntry DecodeEntry(TQVBFile &file, bool digest, std::size_t keep,
                          const std::atomic<bool> *cancel, bool stopAtKeep)
{
    TCheckingSink sink(digest, keep, cancel, stopAtKeep);
    try {
        // The sink counts, hashes and keeps the head; with stopAtKeep it ends decoding early
        // through TEnough.
        file.ReadToStream(sink);
    } catch (...) {
        if (sink.Full())
            return sink.Result(); // the decoders may wrap the sink's stop as well
        // the decoders may wrap what the sink raised: the flag tells a cancel apart
        if (cancel != nullptr && cancel->load())
            throw EWorkCancelled();
        // Any other error propagates as it was raised.
        throw;
    }
    return sink.Result();
}

// The folder is scanned in order and the first exact match is returned, the same choice byName
// makes in the test run. A file without a parent has no companion.
TQVBFile *DigestCompanion(const TQVBFile &file)
{
    const TQVBDirectory *folder = file.Parent();
    if (folder == nullptr)
        return nullptr;
    const std::u16string name = file.Name() + std::u16string(kDigestSuffix);
    for (std::int32_t i = 0; i < folder->FileCount(); ++i)
        if (folder->GetFiles(i)->Name() == name)
            return folder->GetFiles(i);
    return nullptr;
}

TArchiveTestReport TestArchive(const TQVBObject &archive,
                               const std::function<void(const TQVBFile &)> &onFile,
                               const std::atomic<bool> *cancel)
{
    // The report starts empty and is moved out once the recursion from the root has finished.
    TTestRun run{archive, onFile, cancel, {}};
    run.TestDirectory(*archive.Root());
    return std::move(run.report);
}

std::u16string TArchiveTestReport::Summary() const
{
    if (AllGood()) {
        if (digestsCompared > 0)
            return FormatTranslated(
                u"All %d entries are good; %d digests match.",
                {static_cast<long long>(tested), static_cast<long long>(digestsCompared)});
        return FormatTranslated(u"All %d entries are good.", {static_cast<long long>(tested)});
    }
    // When nothing failed but some entries were untested, this still reads "0 of N entries tested
    // failed.", followed by the not-tested note.
    std::u16string text =
        FormatTranslated(u"%d of %d entries tested failed.",
                         {static_cast<long long>(failed), static_cast<long long>(tested)});
    if (notTested > 0)
        text += u" " + FormatTranslated(u"%d enciphered entries were not tested: open the "
                                        u"archive with its key to test them.",
                                        {static_cast<long long>(notTested)});
    return text;
}

std::u16string EntryPathInArchive(const TQVBFile &file)
{
    std::vector<const std::u16string *> names{&file.Name()};
    // The loop walks up the parents and stops before the root, the folder without a parent, so the
    // root's name never appears. For docs/a.txt the names are {a.txt, docs}, which join reversed
    // into "\docs\a.txt".
    for (const TQVBDirectory *d = file.Parent(); d != nullptr && d->Parent() != nullptr;
         d = d->Parent())
        names.push_back(&d->Name());
    std::u16string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        path += u'\\';
        path += **name;
    }
    return path;
}

std::string HexText(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The high nibble is written before the low one, so the byte 0xA5 becomes "a5" and the
        // text is twice as long as the input.
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

} // namespace qvb
