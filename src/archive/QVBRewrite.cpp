// The rewrite behind every change to an archive. The old tree becomes a plan (folders and
// files, each file pointing at the entry whose bytes it keeps); the changes edit the plan,
// refusing what cannot be done before anything is written. The new archive then gets the
// kept entries' stored bytes, copied in runs by the kernel where both ends are files, and
// the added files, packed under a staging folder; the finished plan becomes its tree.
#include "archive/QVBRewrite.h"

#include "base/UCompareText.h"
#include "base/UMessageText.h"
#include "base/UText.h"
#include "codecs/UBufferedStreams.h"
#include "codecs/USha3.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qvb {

namespace {

constexpr char16_t kDelimiter = u'\\';
constexpr std::u16string_view kDigestSuffix = u".sha3"; // docs/format.md, digest entries
constexpr std::int64_t kCopyChunk = 8 << 20;            // a cancel is seen between chunks

struct TPlanFile
{
    std::u16string name;
    const TQVBFile *old = nullptr;    ///< keeps this entry's stored bytes (of the source)
    const TQVBFile *staged = nullptr; ///< or these, already in the new archive
    bool replaced = false;            ///< its earlier content was replaced
    std::int64_t newOffset = 0;       ///< of the kept bytes, once copied
};

struct TPlanFolder
{
    std::u16string name;
    TPlanFolder *parent = nullptr;
    std::vector<std::unique_ptr<TPlanFolder>> folders;
    std::vector<TPlanFile> files;
};

// The index of the item named `name`: spelled exactly so if there is one, else the first
// that matches ignoring case; -1 when none does.
template <class TItems, class TName>
std::ptrdiff_t FindName(const TItems &items, std::u16string_view name, TName nameOf)
{
    std::ptrdiff_t match = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::u16string &itemName = nameOf(items[i]);
        if (itemName == name)
            return static_cast<std::ptrdiff_t>(i);
        if (match < 0 && SameTextNoCase(itemName, name))
            match = static_cast<std::ptrdiff_t>(i);
    }
    return match;
}

std::ptrdiff_t FindFile(const TPlanFolder &folder, std::u16string_view name)
{
    return FindName(folder.files, name,
                    [](const TPlanFile &file) -> const std::u16string & { return file.name; });
}

std::ptrdiff_t FindFolder(const TPlanFolder &folder, std::u16string_view name)
{
    return FindName(folder.folders, name,
                    [](const std::unique_ptr<TPlanFolder> &item) -> const std::u16string & {
                        return item->name;
                    });
}

// Names as messages show them: "/" between names, from below the root.
std::string ShownPath(const TPlanFolder *folder, std::u16string_view name = {})
{
    std::vector<std::u16string_view> names;
    if (!name.empty())
        names.push_back(name);
    for (; folder != nullptr && folder->parent != nullptr; folder = folder->parent)
        names.push_back(folder->name);
    std::u16string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty())
            path += u'/';
        path += *it;
    }
    return MessageName(path, 2 * kMessageNameLimit);
}

std::string ShownArgument(std::u16string_view path)
{
    std::u16string shown(path);
    std::replace(shown.begin(), shown.end(), kDelimiter, u'/');
    return MessageName(shown, 2 * kMessageNameLimit);
}

std::vector<std::u16string_view> SplitPath(std::u16string_view path)
{
    std::vector<std::u16string_view> parts;
    while (!path.empty()) {
        const std::size_t delimiter = path.find(kDelimiter);
        const std::u16string_view part = path.substr(0, delimiter);
        if (!part.empty() && part != u".")
            parts.push_back(part);
        path = delimiter == std::u16string_view::npos ? std::u16string_view()
                                                      : path.substr(delimiter + 1);
    }
    return parts;
}

std::string SystemReason(int error)
{
    return std::strerror(error);
}

} // namespace

// Friend of the archive classes: reads the source's fields and sets the new entries'.
class TQVBRewriter
{
public:
    TQVBRewriter(TQVBObject &source, const std::string &archivePath,
                 const TQVBArchiveChanges &changes, const TQVBRewriteEvents &events)
        : FSource(source)
        , FArchivePath(archivePath)
        , FChanges(changes)
        , FEvents(events)
        , FNonUnicode(source.QVBVersion() == kQVBMagic100)
    {}

    TQVBRewriteResult Run()
    {
        if (FSource.IsWriteMode())
            throw EQVBException("TQVBObject.Rewrite : write only !");
        FRoot.name = FSource.Root()->Name();
        Model(*FSource.Root(), FRoot);
        for (const std::u16string &path : FChanges.deletions)
            Delete(path);
        for (const auto &[from, to] : FChanges.renames)
            Rename(from, to);
        for (const std::u16string &path : FChanges.newFolders)
            MakeFolder(path);
        std::vector<std::pair<TPlanFolder *, std::string>> additions;
        for (const TQVBArchiveChanges::TAddition &addition : FChanges.additions)
            additions.emplace_back(CheckAddition(addition), addition.diskPath);

        FOut = TQVBObject::CreateNew(FArchivePath, FNonUnicode ? qvbooNonUnicode : 0U);
        FOut->SetIDString(FSource.IDString());
        FOut->SetCryptKey(FChanges.cryptKey);
        CopyKeptEntries();
        for (const auto &[into, diskPath] : additions)
            Add(*into, diskPath);
        RewriteReplacedDigests(FRoot);
        BuildTree();
        FOut->Finish();
        return FResult;
    }

private:
    // ---- the plan

    void Model(const TQVBDirectory &directory, TPlanFolder &folder)
    {
        folder.files.reserve(static_cast<std::size_t>(directory.FileCount()));
        for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
            const TQVBFile *file = directory.GetFiles(i);
            folder.files.push_back({file->Name(), file, nullptr, false, 0});
        }
        for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i) {
            const TQVBDirectory *child = directory.GetDirectories(i);
            auto sub = std::make_unique<TPlanFolder>();
            sub->name = child->Name();
            sub->parent = &folder;
            Model(*child, *sub);
            folder.folders.push_back(std::move(sub));
        }
    }

    /// The folder a path leads to, or null.
    TPlanFolder *ResolveFolder(const std::vector<std::u16string_view> &parts, std::size_t count)
    {
        TPlanFolder *folder = &FRoot;
        for (std::size_t i = 0; i < count && folder != nullptr; ++i) {
            if (parts[i] == u"..") {
                folder = folder->parent;
                continue;
            }
            const std::ptrdiff_t found = FindFolder(*folder, parts[i]);
            folder = found < 0 ? nullptr : folder->folders[static_cast<std::size_t>(found)].get();
        }
        return folder;
    }

    /// The folder a path leads to, made (with its parents) where missing.
    TPlanFolder &EnsureFolder(std::u16string_view path)
    {
        TPlanFolder *folder = &FRoot;
        for (const std::u16string_view part : SplitPath(path)) {
            if (part == u"..") {
                if (folder->parent == nullptr)
                    throw EQVBChangeRefused(ShownArgument(path) + ": leads out of the archive");
                folder = folder->parent;
                continue;
            }
            const std::ptrdiff_t found = FindFolder(*folder, part);
            if (found >= 0) {
                folder = folder->folders[static_cast<std::size_t>(found)].get();
                continue;
            }
            CheckNewName(part, folder);
            if (FindFile(*folder, part) >= 0)
                throw EQVBChangeRefused(ShownPath(folder, part) +
                                        ": is a file in the archive, not a folder");
            auto sub = std::make_unique<TPlanFolder>();
            sub->name = std::u16string(part);
            sub->parent = folder;
            folder->folders.push_back(std::move(sub));
            folder = folder->folders.back().get();
        }
        return *folder;
    }

    void CheckNewName(std::u16string_view name, const TPlanFolder *folder) const
    {
        if (name.empty() || name == u"." || name == u".." ||
            name.find(kDelimiter) != std::u16string_view::npos)
            throw EQVBChangeRefused(
                FormatText("%s: not a name an entry can have", ShownPath(folder, name).c_str()));
        if (FNonUnicode && AnsiToUtf16(Utf16ToAnsi(name)) != name)
            throw EQVBChangeRefused(
                ShownPath(folder, name) +
                ": the name has characters a version 1.00 archive cannot hold (Windows-1252 "
                "only)");
    }

    struct TFound
    {
        TPlanFolder *parent = nullptr;
        std::ptrdiff_t file = -1;   ///< index in parent->files
        std::ptrdiff_t folder = -1; ///< index in parent->folders
    };

    /// What an entry path names; refused when nothing.
    TFound Find(std::u16string_view path)
    {
        const std::vector<std::u16string_view> parts = SplitPath(path);
        if (parts.empty())
            throw EQVBChangeRefused(ShownArgument(path) +
                                    ": the root folder cannot be deleted or renamed");
        TFound found;
        found.parent = ResolveFolder(parts, parts.size() - 1);
        const std::u16string_view last = parts.back();
        if (found.parent != nullptr && last != u"..") {
            found.file = FindFile(*found.parent, last);
            if (found.file < 0)
                found.folder = FindFolder(*found.parent, last);
        }
        if (found.parent == nullptr || (found.file < 0 && found.folder < 0))
            throw EQVBChangeRefused(ShownArgument(path) +
                                    ": no such file or folder in the archive");
        return found;
    }

    static std::ptrdiff_t CompanionOf(const TPlanFolder &folder, const std::u16string &name)
    {
        if (name.size() >= kDigestSuffix.size() &&
            std::u16string_view(name).substr(name.size() - kDigestSuffix.size()) == kDigestSuffix)
            return -1; // a digest has no digest of its own
        return FindFile(folder, name + std::u16string(kDigestSuffix));
    }

    static void EraseFile(TPlanFolder &folder, std::ptrdiff_t index)
    {
        folder.files.erase(folder.files.begin() + index);
    }

    void Delete(std::u16string_view path)
    {
        const TFound found = Find(path);
        TPlanFolder &parent = *found.parent;
        if (found.folder >= 0) {
            parent.folders.erase(parent.folders.begin() + found.folder);
            return;
        }
        const std::u16string name = parent.files[static_cast<std::size_t>(found.file)].name;
        EraseFile(parent, found.file);
        const std::ptrdiff_t companion = CompanionOf(parent, name);
        if (companion >= 0)
            EraseFile(parent, companion);
    }

    void Rename(std::u16string_view from, std::u16string_view to)
    {
        const TFound found = Find(from);
        std::vector<std::u16string_view> parts = SplitPath(to);
        if (parts.empty() || parts.back() == u"..")
            throw EQVBChangeRefused(ShownArgument(to) + ": not a name an entry can have");
        const std::u16string newName(parts.back());
        std::u16string parentPath;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            (parentPath += kDelimiter) += parts[i];
        TPlanFolder &target = EnsureFolder(parentPath);
        CheckNewName(newName, &target);
        TPlanFolder &source = *found.parent;

        if (found.folder >= 0) {
            TPlanFolder *moving = source.folders[static_cast<std::size_t>(found.folder)].get();
            for (const TPlanFolder *up = &target; up != nullptr; up = up->parent)
                if (up == moving)
                    throw EQVBChangeRefused(ShownArgument(from) +
                                            ": a folder cannot be moved into itself");
            const std::ptrdiff_t taken = FindFolder(target, newName);
            if ((taken >= 0 && target.folders[static_cast<std::size_t>(taken)].get() != moving) ||
                FindFile(target, newName) >= 0)
                throw EQVBChangeRefused(ShownPath(&target, newName) +
                                        ": already exists in the archive");
            std::unique_ptr<TPlanFolder> owned =
                std::move(source.folders[static_cast<std::size_t>(found.folder)]);
            source.folders.erase(source.folders.begin() + found.folder);
            owned->name = newName;
            owned->parent = &target;
            if (&target == &source)
                source.folders.insert(source.folders.begin() + found.folder, std::move(owned));
            else
                target.folders.push_back(std::move(owned));
            return;
        }

        const std::u16string oldName = source.files[static_cast<std::size_t>(found.file)].name;
        const std::ptrdiff_t oldCompanion = CompanionOf(source, oldName);
        if (FindFolder(target, newName) >= 0)
            throw EQVBChangeRefused(ShownPath(&target, newName) +
                                    ": already exists in the archive, as a folder");
        MoveFile(source, found.file, target, newName, from);
        if (oldCompanion >= 0) {
            // the digest goes with its file, wherever that went
            const std::ptrdiff_t companion =
                FindFile(source, oldName + std::u16string(kDigestSuffix));
            if (companion >= 0)
                MoveFile(source, companion, target, newName + std::u16string(kDigestSuffix), from);
        }
    }

    void MoveFile(TPlanFolder &source, std::ptrdiff_t index, TPlanFolder &target,
                  const std::u16string &newName, std::u16string_view argument)
    {
        const std::ptrdiff_t taken = FindFile(target, newName);
        if (taken >= 0 && !(&target == &source && taken == index)) {
            if (!FChanges.replace)
                throw EQVBChangeRefused(
                    ShownPath(&target, newName) + ": already exists in the archive", true);
            if (FindFolder(target, newName) >= 0)
                throw EQVBChangeRefused(ShownArgument(argument) + ": cannot replace a folder");
            EraseFile(target, taken);
            if (&target == &source && taken < index)
                --index;
            ++FResult.replacedFiles;
        }
        if (&target == &source) {
            source.files[static_cast<std::size_t>(index)].name = newName;
            return;
        }
        TPlanFile moving = source.files[static_cast<std::size_t>(index)];
        EraseFile(source, index);
        moving.name = newName;
        target.files.push_back(std::move(moving));
    }

    void MakeFolder(std::u16string_view path)
    {
        const std::vector<std::u16string_view> parts = SplitPath(path);
        if (parts.empty())
            throw EQVBChangeRefused("the root folder exists already");
        TPlanFolder *parent = ResolveFolder(parts, parts.size() - 1);
        if (parent != nullptr && FindFolder(*parent, parts.back()) >= 0)
            throw EQVBChangeRefused(ShownArgument(path) + ": already exists in the archive");
        EnsureFolder(path);
    }

    /// The folder an addition goes into, after the checks that need no packing.
    TPlanFolder *CheckAddition(const TQVBArchiveChanges::TAddition &addition)
    {
        namespace fs = std::filesystem;
        const std::string shown = MessagePath(addition.diskPath);
        struct stat info
        {
        };
        if (::stat(addition.diskPath.c_str(), &info) != 0)
            throw EQVBChangeRefused(
                FormatText("%s: cannot add it: %s", shown.c_str(), SystemReason(errno).c_str()));
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            throw EQVBChangeRefused(FormatText("%s: cannot add it: it is %s", shown.c_str(),
                                               FileKindText(info.st_mode).c_str()));
        std::error_code error;
        const fs::path absolute =
            fs::absolute(fs::path(addition.diskPath), error).lexically_normal();
        std::string base = absolute.filename().string();
        if (base.empty())
            base = absolute.parent_path().filename().string(); // "dir/" ends in an empty name
        std::u16string name;
        if (base.empty() || !TryUtf8ToUtf16(base, name))
            throw EQVBChangeRefused(shown + ": cannot add it: its name is not one an archive "
                                            "entry can have");
        TPlanFolder &into = EnsureFolder(addition.into);
        CheckNewName(name, &into);
        if (S_ISDIR(info.st_mode)) {
            if (FindFile(into, name) >= 0)
                throw EQVBChangeRefused(ShownPath(&into, name) +
                                        ": already exists in the archive, as a file");
        } else {
            if (FindFolder(into, name) >= 0)
                throw EQVBChangeRefused(ShownPath(&into, name) +
                                        ": already exists in the archive, as a folder");
            if (!FChanges.replace && FindFile(into, name) >= 0)
                throw EQVBChangeRefused(ShownPath(&into, name) + ": already exists in the archive",
                                        true);
        }
        FAddedNames.push_back(std::move(name));
        return &into;
    }

    // ---- writing

    /// Copies `count` stored bytes at `from` in the source to the end of the new archive.
    void CopyStored(std::int64_t from, std::int64_t count)
    {
        auto &out = dynamic_cast<TBufferedFileStream &>(*FOut->FStream);
        out.FlushBuffer();
        const auto *in = dynamic_cast<const TFileStream *>(FSource.FStream);
        std::int64_t outPos = out.Position();
        std::int64_t done = 0;
        if (in != nullptr && !FNoKernelCopy) {
            loff_t inOffset = from;
            loff_t outOffset = outPos;
            while (done < count) {
                const auto step = static_cast<std::size_t>(std::min(count - done, kCopyChunk));
                const ssize_t n =
                    ::copy_file_range(in->Handle(), &inOffset, out.Handle(), &outOffset, step, 0);
                if (n < 0 && done == 0 &&
                    (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                    FNoKernelCopy = true; // not between these files: through a buffer
                    break;
                }
                if (n < 0) {
                    FWriteError = errno;
                    throw EWriteError(FormatText("Stream write error: %s (%s)",
                                                 SystemReason(errno).c_str(),
                                                 out.FileName().c_str()));
                }
                if (n == 0)
                    throw EQVBInvalidFormat("Stream read error");
                // the disk starts on the copied bytes now: the flush before the rename
                // then waits for less
                ::sync_file_range(out.Handle(), outOffset - n, n, SYNC_FILE_RANGE_WRITE);
                done += n;
                Copied(n);
            }
            if (!FNoKernelCopy) {
                out.SetSize(outPos + done); // the stream learns of the bytes the kernel wrote
                out.Seek(outPos + done, soBeginning);
                return;
            }
        }
        std::string buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20)), '\0');
        while (done < count) {
            const std::int64_t step =
                std::min<std::int64_t>(count - done, static_cast<std::int64_t>(buffer.size()));
            {
                const std::lock_guard<std::mutex> lock(FSource.FReadLock);
                FSource.FStream->Seek(from + done, soBeginning);
                FSource.FStream->ReadBuffer(buffer.data(), step);
            }
            out.WriteBuffer(buffer.data(), step);
            done += step;
            Copied(step);
        }
    }

    void Copied(std::int64_t count)
    {
        FCopied += count;
        if (FEvents.onCopyProgress)
            FEvents.onCopyProgress(FCopied, FCopyTotal);
    }

    static void CollectKept(TPlanFolder &folder, std::vector<TPlanFile *> &kept)
    {
        for (TPlanFile &file : folder.files)
            if (file.old != nullptr)
                kept.push_back(&file);
        for (const auto &sub : folder.folders)
            CollectKept(*sub, kept);
    }

    // Kept entries in the order of their bytes, copied in runs of adjacent (or shared)
    // bytes: a change to one entry of a large archive is a few large copies.
    void CopyKeptEntries()
    {
        std::vector<TPlanFile *> kept;
        CollectKept(FRoot, kept);
        const auto byOffset = [](const TPlanFile *a, const TPlanFile *b) {
            return a->old->Offset() < b->old->Offset();
        };
        if (!std::is_sorted(kept.begin(), kept.end(), byOffset)) // as written, mostly
            std::stable_sort(kept.begin(), kept.end(), byOffset);
        for (const TPlanFile *file : kept) {
            const TQVBFile &old = *file->old;
            if (old.Size() < 0 || old.ActualSize() < 0 ||
                (old.Size() > 0 && (old.Offset() < kQVBHeaderSize ||
                                    old.Offset() > FSource.FDirectoryPos - old.Size())))
                throw EQVBInvalidFormat(DescribeOld(old) +
                                        ": its stored bytes lie outside the archive's data");
            FCopyTotal += std::max<std::int64_t>(old.Size(), 0);
        }
        std::size_t i = 0;
        while (i < kept.size()) {
            const std::int64_t runStart = kept[i]->old->Offset();
            std::int64_t runEnd = runStart + kept[i]->old->Size();
            std::size_t j = i + 1;
            while (j < kept.size() && kept[j]->old->Offset() <= runEnd) {
                runEnd = std::max(runEnd, kept[j]->old->Offset() + kept[j]->old->Size());
                ++j;
            }
            const std::int64_t newStart = FOut->FStream->Position();
            if (runEnd > runStart)
                CopyStored(runStart, runEnd - runStart);
            for (std::size_t k = i; k < j; ++k)
                kept[k]->newOffset = newStart + (kept[k]->old->Offset() - runStart);
            i = j;
        }
        FResult.copiedEntries = static_cast<std::int64_t>(kept.size());
        FResult.copiedBytes = FCopied;
    }

    static std::string DescribeOld(const TQVBFile &file)
    {
        std::u16string path = file.Parent() != nullptr ? file.Parent()->FullPath() : u"";
        (path += kDelimiter) += file.Name();
        return ShownArgument(std::u16string_view(path).substr(1));
    }

    void Add(TPlanFolder &into, const std::string &diskPath)
    {
        const std::u16string &name = FAddedNames[FAddedIndex++];
        const std::u16string stagingName = u"staging " + Utf8ToUtf16(std::to_string(FAddedIndex));
        TQVBDirectory *staging = FOut->Root()->CreateDirectory(stagingName);
        struct stat info
        {
        };
        if (::stat(diskPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            TQVBStoreDirectoryOptions options = sdoRecurse;
            if (FChanges.hashSha3)
                options |= sdoHashSha3;
            TQVBDirectory *folder = staging->CreateDirectory(name);
            folder->StoreSystemDirectory(diskPath, {}, options, FEvents.onCompressionProgress,
                                         FChanges.style, {}, FEvents.onWarning);
        } else {
            TQVBFile *file = staging->CreateFile(name);
            TQVBCompressionStyle style = FChanges.style;
            if (style == csLZMAexe) { // the call filter only for programs, as storing a folder
                const std::size_t dot = name.rfind(u'.');
                const std::u16string_view extension = dot == std::u16string::npos
                                                          ? std::u16string_view()
                                                          : std::u16string_view(name).substr(dot);
                if (extension != u".exe" && extension != u".dll")
                    style = csLZMA;
            }
            file->SetCompressionStyle(style);
            TSHA3_256_Hash digest{};
            file->WriteFromFile(diskPath, FEvents.onCompressionProgress,
                                FChanges.hashSha3 ? &digest : nullptr);
            if (FChanges.hashSha3) {
                TQVBFile *sidecar = staging->CreateFile(name + std::u16string(kDigestSuffix));
                sidecar->SetCompressionStyle(csNoCompression);
                sidecar->SetData(std::string(digest.begin(), digest.end()));
            }
        }
        Merge(*staging, into);
    }

    /// Puts what a staging folder holds into a folder of the plan.
    void Merge(const TQVBDirectory &staged, TPlanFolder &folder)
    {
        for (std::int32_t i = 0; i < staged.FileCount(); ++i) {
            const TQVBFile *file = staged.GetFiles(i);
            if (FindFolder(folder, file->Name()) >= 0)
                throw EQVBChangeRefused(ShownPath(&folder, file->Name()) +
                                        ": already exists in the archive, as a folder");
            const std::ptrdiff_t taken = FindFile(folder, file->Name());
            if (taken < 0) {
                folder.files.push_back({file->Name(), nullptr, file, false, 0});
                continue;
            }
            TPlanFile &existing = folder.files[static_cast<std::size_t>(taken)];
            if (!FChanges.replace || existing.staged != nullptr)
                throw EQVBChangeRefused(ShownPath(&folder, file->Name()) +
                                            ": already exists in the archive",
                                        existing.staged == nullptr);
            existing = {existing.name, nullptr, file, true, 0};
            ++FResult.replacedFiles;
        }
        for (std::int32_t i = 0; i < staged.DirectoryCount(); ++i) {
            const TQVBDirectory *sub = staged.GetDirectories(i);
            if (FindFile(folder, sub->Name()) >= 0)
                throw EQVBChangeRefused(ShownPath(&folder, sub->Name()) +
                                        ": already exists in the archive, as a file");
            const std::ptrdiff_t found = FindFolder(folder, sub->Name());
            TPlanFolder *target = nullptr;
            if (found >= 0) {
                target = folder.folders[static_cast<std::size_t>(found)].get();
            } else {
                auto made = std::make_unique<TPlanFolder>();
                made->name = sub->Name();
                made->parent = &folder;
                folder.folders.push_back(std::move(made));
                target = folder.folders.back().get();
            }
            Merge(*sub, *target);
        }
    }

    // A sink that hashes what an entry decodes to.
    class THashingStream final : public TStream
    {
    public:
        THashingStream() { Sha3Init(FContext, saSha3_256); }
        std::int64_t Read(void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
        std::int64_t Write(const void *buffer, std::int64_t count) override
        {
            Sha3Update(FContext, buffer, static_cast<std::size_t>(count));
            FSize += count;
            return count;
        }
        std::int64_t Seek(std::int64_t /*offset*/, TSeekOrigin /*origin*/) override
        {
            return FSize;
        }
        std::int64_t Size() override { return FSize; }
        std::string Finish() { return Sha3Final(FContext); }

    private:
        TSha3Context FContext;
        std::int64_t FSize = 0;
    };

    /// A replaced file's digest entry, unless replaced as well, gets the new digest.
    void RewriteReplacedDigests(TPlanFolder &folder)
    {
        for (std::size_t i = 0; i < folder.files.size(); ++i) {
            if (!folder.files[i].replaced)
                continue;
            const std::ptrdiff_t companion = CompanionOf(folder, folder.files[i].name);
            if (companion < 0 ||
                folder.files[static_cast<std::size_t>(companion)].staged != nullptr)
                continue;
            THashingStream hashing;
            const_cast<TQVBFile *>(folder.files[i].staged)->ReadToStream(hashing);
            TQVBFile *sidecar = FOut->Root()->CreateFile(u"digest");
            sidecar->SetCompressionStyle(csNoCompression);
            sidecar->SetData(hashing.Finish());
            TPlanFile &digest = folder.files[static_cast<std::size_t>(companion)];
            digest.old = nullptr;
            digest.staged = sidecar;
        }
        for (const auto &sub : folder.folders)
            RewriteReplacedDigests(*sub);
    }

    // ---- the new tree

    void BuildTree()
    {
        auto root = std::make_unique<TQVBDirectory>(TQVBNodeKey());
        root->FOwner = FOut.get();
        root->FName = FRoot.name;
        Build(FRoot, *root);
        FOut->FRoot = std::move(root); // the staging folders go with the old root
        FOut->FActiveDirectory = FOut->FRoot.get();
    }

    void Build(const TPlanFolder &folder, TQVBDirectory &directory)
    {
        for (const TPlanFile &file : folder.files) {
            TQVBFile *entry = directory.CreateFile(file.name);
            const TQVBFile &from = file.old != nullptr ? *file.old : *file.staged;
            entry->FOffset = file.old != nullptr ? file.newOffset : from.Offset();
            entry->FSize = from.Size();
            entry->FActualSize = from.ActualSize();
            entry->FCompressionStyle = from.CompressionStyle();
        }
        for (const auto &sub : folder.folders)
            Build(*sub, *directory.CreateDirectory(sub->name));
    }

    TQVBObject &FSource;
    const std::string &FArchivePath;
    const TQVBArchiveChanges &FChanges;
    const TQVBRewriteEvents &FEvents;
    const bool FNonUnicode;
    TPlanFolder FRoot;
    std::vector<std::u16string> FAddedNames;
    std::size_t FAddedIndex = 0;
    std::unique_ptr<TQVBObject> FOut;
    std::int64_t FCopied = 0;
    std::int64_t FCopyTotal = 0;
    int FWriteError = 0;
    bool FNoKernelCopy = false;
    TQVBRewriteResult FResult;

public:
    int WriteError() const
    {
        if (FWriteError != 0)
            return FWriteError;
        return FOut != nullptr ? FOut->WriteErrorCode() : 0;
    }
    void Abandon()
    {
        if (FOut != nullptr)
            FOut->Abandon();
    }
};

TQVBRewriteResult RewriteArchive(TQVBObject &source, const std::string &archivePath,
                                 const TQVBArchiveChanges &changes, const TQVBRewriteEvents &events)
{
    TQVBRewriter rewriter(source, archivePath, changes, events);
    try {
        return rewriter.Run();
    } catch (...) {
        const int writeError = rewriter.WriteError();
        rewriter.Abandon();
        // the new archive's own file failed (a full disk): say so, whatever was being read
        if (writeError != 0)
            throw EFCreateError(FormatText("cannot write %s: %s", MessagePath(archivePath).c_str(),
                                           SystemReason(writeError).c_str()));
        throw;
    }
}

} // namespace qvb
