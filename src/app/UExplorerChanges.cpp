// The explorer's commands that change the archive: add files and folders (also by a drop),
// delete, rename and make a folder. Names are checked and questions asked on the
// interface thread; the rewrite runs in the background with progress and cancel, and the
// new archive is then shown with the same folder selected.
#include "app/UExplorer.h"
#include "app/UExplorerJobs.h"
#include "app/UExplorerTexts.h"
#include "archive/QVBRewrite.h"
#include "base/UText.h"
#include "services/UErrorLog.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

namespace qvb {

namespace {

// Puts an archive's file path (UTF-8) between double quotes for the messages and log lines below.
std::u16string QuotedPath(const std::string &fileName)
{
    return u"\"" + Utf8ToUtf16(fileName) + u"\"";
}

std::u16string QuotedName(const std::u16string &name)
{
    return u"\"" + name + u"\"";
}

// Turns an error from a change into a reason the user can read: the archive library's Exception, a
// system error, or lack of memory. Any other exception gives none, and FinishChange then rethrows
// it as a fault of the program.
std::optional<std::string> ChangeErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return ErrorText(e);
    } catch (const std::system_error &e) {
        return std::string(e.what());
    } catch (const std::bad_alloc &) {
        return std::string("out of memory");
    } catch (...) {
        return std::nullopt;
    }
}

/// Why `name` cannot be an entry's name in `folder` (besides `self`), or none.
std::optional<std::u16string> NameProblem(const std::u16string &name, const TQVBDirectory &folder,
                                          const void *self)
{
    // Rejects empty names, "." and "..", and any name holding either separator, since a separator
    // would split the entry path that EntryPath builds.
    if (name.empty() || name == u"." || name == u".." || name.find(u'\\') != std::u16string::npos ||
        name.find(u'/') != std::u16string::npos)
        return QuotedName(name) + u" cannot be the name of an entry: use a name without \"/\" "
                                  u"and \"\\\".";
    const TQVBFile *file = folder.FileByName(name);
    const TQVBDirectory *directory = folder.DirectoryByName(name);
    // A new name may match neither a file nor a folder of the same directory. `self` is the entry
    // being renamed, so its own match does not count; MINewFolderClick passes null, so every match
    // counts.
    if ((file != nullptr && file != self) || (directory != nullptr && directory != self))
        return QuotedName(name) + u" already exists in this folder: choose another name.";
    return std::nullopt;
}

// For the root, whose path is empty, the name "a.txt" gives "\\a.txt"; for a folder "\\Docs" it
// gives "\\Docs\\a.txt".
std::u16string EntryPath(const TQVBDirectory &folder, const std::u16string &name)
{
    return folder.FullPath() + u"\\" + name;
}

} // namespace

/// One change the interface thread decided on, for the worker.
struct TExplorer::TChangeRequest
{
    // Every addition, deletion, rename and new folder that one rewrite of the archive applies.
    TQVBArchiveChanges changes;
    std::u16string folder; ///< the folder shown again afterwards ("" for the root)
};

void TExplorer::AddPaths(const std::vector<std::string> &paths)
{
    TQVBDirectory *folder = SelectedDirectory();
    if (IsWorking() || folder == nullptr || paths.empty())
        return;
    TChangeRequest request;
    request.folder = folder->FullPath();
    for (const std::string &path : paths) {
        std::filesystem::path diskPath(path);
        // A path ending in a separator, such as "C:\\Data\\", has an empty file name; its parent
        // "C:\\Data" gives the name "Data" to check.
        if (!diskPath.has_filename())
            diskPath = diskPath.parent_path();
        const std::u16string name = Utf8ToUtf16(diskPath.filename().string());
        std::error_code error;
        // The error_code keeps a missing or unreadable path from throwing. is_directory then
        // returns false, and the path is checked as a file.
        const bool isFolder = std::filesystem::is_directory(diskPath, error);
        // Only files are checked against existing names, so folders are added without asking. A
        // file the user declines to replace is left out of the request.
        if (!isFolder && folder->FileByName(name) != nullptr) {
            if (!FView.AskQuestion(QuotedName(name) + u" already exists in this folder of the "
                                                      u"archive. Replace it?"))
                continue;
            // `replace` is one flag for the whole request, so it is set if the user agreed for any
            // file.
            request.changes.replace = true;
        }
        // Each addition keeps the disk path as given and goes into the shown folder.
        request.changes.additions.push_back({path, request.folder});
    }
    // Nothing starts when every path was declined.
    if (!request.changes.additions.empty())
        StartChange(std::move(request));
}

void TExplorer::MIAddFilesClick()
{
    // A cancelled dialog gives an empty list, which AddPaths ignores.
    if (!IsWorking() && SelectedDirectory() != nullptr)
        AddPaths(FView.RunOpenFilesDialog());
}

void TExplorer::MIAddFolderClick()
{
    if (IsWorking() || SelectedDirectory() == nullptr)
        return;
    // The picker returns no value when it is cancelled.
    if (const std::optional<std::string> folder = FView.RunFolderPicker())
        AddPaths({*folder});
}

void TExplorer::MIDeleteClick()
{
    TQVBDirectory *folder = SelectedDirectory();
    // A list line's data is an index into FListItems. It is checked against that range before use,
    // since no line may be selected.
    const std::optional<std::int64_t> data = FView.ListSelectedData();
    if (IsWorking() || folder == nullptr || !data || *data < 0 ||
        static_cast<std::size_t>(*data) >= FListItems.size())
        return;
    const TListItem item = FListItems[static_cast<std::size_t>(*data)];
    // A list item holds either a file or a directory; a null `file` means the directory is the
    // entry.
    const std::u16string &name = item.file != nullptr ? item.file->Name() : item.directory->Name();
    const std::u16string question =
        item.file != nullptr
            ? u"Delete the file " + QuotedName(name) + u" from the archive?"
            : u"Delete the folder " + QuotedName(name) + u" and everything in it from the archive?";
    if (!FView.AskQuestion(question))
        return;
    TChangeRequest request;
    request.folder = folder->FullPath();
    // The entry is deleted by its full path in the archive; a folder goes with everything in it.
    request.changes.deletions.push_back(EntryPath(*folder, name));
    StartChange(std::move(request));
}

void TExplorer::MIRenameClick()
{
    TQVBDirectory *folder = SelectedDirectory();
    const std::optional<std::int64_t> data = FView.ListSelectedData();
    if (IsWorking() || folder == nullptr || !data || *data < 0 ||
        static_cast<std::size_t>(*data) >= FListItems.size())
        return;
    const TListItem item = FListItems[static_cast<std::size_t>(*data)];
    const std::u16string &oldName =
        item.file != nullptr ? item.file->Name() : item.directory->Name();
    // The entry is identified by its address so that NameProblem can skip it.
    const void *self = item.file != nullptr ? static_cast<const void *>(item.file)
                                            : static_cast<const void *>(item.directory);
    const std::u16string newName = FView.InputBox(u"Rename", u"New name", oldName);
    if (newName == oldName)
        return; // cancelled, or the same name
    if (const std::optional<std::u16string> problem = NameProblem(newName, *folder, self)) {
        FView.ShowErrorMessage(*problem);
        return;
    }
    TChangeRequest request;
    request.folder = folder->FullPath();
    // A rename is a pair of full paths, old then new, both in the shown folder.
    request.changes.renames.emplace_back(EntryPath(*folder, oldName), EntryPath(*folder, newName));
    StartChange(std::move(request));
}

void TExplorer::MINewFolderClick()
{
    TQVBDirectory *folder = SelectedDirectory();
    if (IsWorking() || folder == nullptr)
        return;
    const std::u16string name = FView.InputBox(u"New folder", u"Name of the new folder", {});
    if (name.empty())
        return; // cancelled
    if (const std::optional<std::u16string> problem = NameProblem(name, *folder, nullptr)) {
        FView.ShowErrorMessage(*problem);
        return;
    }
    TChangeRequest request;
    request.folder = folder->FullPath();
    request.changes.newFolders.push_back(EntryPath(*folder, name));
    StartChange(std::move(request));
}

void TExplorer::StartChange(TChangeRequest request)
{
    auto work = std::make_shared<TWork>();
    work->kind = TJobKind::jkChange;
    // The rewrite replaces the open archive's own file, built from FArchive's current contents.
    work->target = FArchiveFileName;
    work->folder = request.folder;
    StartWork(work, [this, changes = std::move(request.changes)](const std::shared_ptr<TWork> &w) {
        TProgressThrottle throttle;
        TQVBRewriteEvents events;
        events.onCompressionProgress = [&](const std::u16string &name, std::int32_t size,
                                           std::int32_t processed, std::int32_t compressed) {
            // Throwing EWorkCancelled from a progress callback is how Cancel stops RewriteArchive.
            // FinishChange then sees an error with the cancel flag set.
            if (w->cancel)
                throw EWorkCancelled();
            // The throttle keeps the reports that are posted to the interface thread few.
            if (throttle.Due())
                PostStatus(w, CompressionProgressText(name, size, processed, compressed));
        };
        events.onCopyProgress = [&](std::int64_t copied, std::int64_t total) {
            if (w->cancel)
                throw EWorkCancelled();
            // the end of the copy is not shown: the first added file's report comes at once
            if (copied < total && throttle.Due())
                PostStatus(w, u"Copying the entries that stay: " +
                                  Utf8ToUtf16(std::to_string(copied * 100 /
                                                             std::max<std::int64_t>(total, 1))) +
                                  u" %");
        };
        events.onWarning = [&](const std::string &path, const std::string &reason) {
            // Only the worker appends here; FinishChange reads the list after the worker has
            // ended.
            w->warnings.push_back(path + ": " + reason);
        };
        RewriteArchive(*FArchive, w->target, changes, events);
    });
}

void TExplorer::FinishChange(const TWork &work)
{
    if (work.error) {
        // A cancel arrives as an error with the flag set, so the status reports that the file was
        // left unchanged.
        if (work.cancel) {
            FView.SetStatusText(spTotals, u"Change cancelled: " + QuotedPath(work.target) +
                                              u" was not changed.");
            return;
        }
        const std::optional<std::string> reason = ChangeErrorText(work.error);
        // An exception with no reason for the user is a fault of the program and is rethrown.
        if (!reason)
            std::rethrow_exception(work.error);
        FView.SetStatusText(spTotals, {});
        ShowUserError(u"Cannot change " + QuotedPath(work.target) + u": " + Utf8ToUtf16(*reason) +
                      u"\nThe archive was not changed.");
        return;
    }
    FView.SetStatusText(spTotals, {});
    // The open archive's key is kept so that reopening the rewritten file does not ask for it
    // again. It is cleared right after, so no other archive receives it.
    FKeptKey = FArchive != nullptr ? FArchive->CryptKey() : std::string();
    OpenFile(work.target);
    FKeptKey.clear();
    // OpenFile has already reported a file that could not be opened, and leaves no archive.
    if (FArchive == nullptr)
        return;
    // The reopened archive has new directory objects, so the folder is found again by its full
    // path. Both vectors are bounded because a node is looked up by the same index.
    for (std::size_t i = 0; i < FTreeDirectories.size() && i < FTreeNodes.size(); ++i)
        if (FTreeDirectories[i]->FullPath() == work.folder) {
            FView.TreeSelect(FTreeNodes[i]);
            break;
        }
    // Warnings are logged only once the new archive is shown; the user gets just their count.
    for (const std::string &warning : work.warnings)
        LogMessage(u"Skipped while adding to " + QuotedPath(work.target) + u": " +
                   Utf8ToUtf16(warning));
    if (!work.warnings.empty())
        FView.ShowInformationMessage(Utf8ToUtf16(std::to_string(work.warnings.size())) +
                                     u" entries could not be added; the error log lists them.");
}

} // namespace qvb
