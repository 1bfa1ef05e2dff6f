// The explorer's behaviour over IExplorerView.
#include "app/UExplorer.h"

#include "app/UExplorerJobs.h"
#include "app/UExplorerTexts.h"
#include "archive/UHelpFile.h"
#include "base/UText.h"
#include "services/UErrorLog.h"
#include "services/UMultiLang.h"
#include "services/USettings.h"
#include "services/UVersion.h"
#include "ui/UStrings.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace qvb {

namespace {

/// The message of an error that the input or the user's system explains (a damaged or
/// foreign file, a wrong key, a folder that cannot be read or written, a size no memory
/// can hold); none for a fault of the program, which goes on to the application's
/// handler.
std::optional<std::string> UserErrorText(const std::exception_ptr &error)
{
    // The error is rethrown so that its type picks the text. The program's own Exception, system
    // errors and allocation failures get a message. Anything else gives nullopt, and the caller
    // rethrows it.
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return ErrorText(e);
    } catch (const std::system_error &e) {
        return std::string(e.what());
    } catch (const std::bad_alloc &) {
        // An allocation failure and a length_error get the same text: both come from sizes too
        // large to hold.
        return std::string("not enough memory for the sizes it claims");
    } catch (const std::length_error &) {
        return std::string("not enough memory for the sizes it claims");
    } catch (...) {
        return std::nullopt;
    }
}

std::u16string Quoted(const std::string &fileName)
{
    return u"\"" + Utf8ToUtf16(fileName) + u"\"";
}

// Names are gathered from the file upward, leaving out the root (the directory without a parent),
// and then joined in reverse with "/". "b.txt" in "docs" below the root gives "docs/b.txt"; a file
// in the root gives just its name.
std::u16string EntryPathText(const TQVBFile &file)
{
    std::vector<const std::u16string *> names{&file.Name()};
    for (const TQVBDirectory *d = file.Parent(); d != nullptr && d->Parent() != nullptr;
         d = d->Parent())
        names.push_back(&d->Name());
    std::u16string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty())
            path += u'/';
        path += **name;
    }
    return path;
}

std::string FolderOf(const std::string &path)
{
    // Gives the containing folder: "/home/u/a.qvb" gives "/home/u".
    return std::filesystem::path(path).parent_path().string();
}

} // namespace

TExplorer::TExplorer(IExplorerView &view, std::string executablePath)
    : FView(view)
    , FExecutablePath(std::move(executablePath))
{}

// FAlive goes first, so status texts and finishers already posted see an expired pointer and do
// nothing. A running job's finish is then never run. The worker is cancelled and joined, so no
// thread uses this object after it is destroyed.
TExplorer::~TExplorer()
{
    FAlive.reset();
    if (FWork)
        FWork->cancel = true;
    if (FWorker.joinable())
        FWorker.join();
    // the views may outlive the logic: they must not keep references into the archive
    FTreeDirectories.clear();
    FListItems.clear();
}

void TExplorer::FormCreate(const std::string &candidate)
{
    // the settings first: the window's place, and the Open Recent list the archive joins
    FView.AttachPositionStore(ApplicationIniFileName());
    std::string folder;
    std::error_code error;
    // The error_code overloads do not throw. exists reports false when the check fails, so a
    // candidate that cannot be checked falls back to the executable's folder.
    if (!candidate.empty() && std::filesystem::exists(candidate, error) &&
        !std::filesystem::is_directory(candidate, error)) {
        folder = FolderOf(std::filesystem::absolute(candidate, error).string());
        FView.PresetOpenDialog(candidate, folder);
        OpenFile(candidate);
    } else {
        folder = FolderOf(FExecutablePath);
    }
    FView.PresetFolderPicker(folder);
    FView.PresetOpenDialog({}, folder);
    FView.PresetSaveDialog({}, folder);
    FView.SetStatusText(spVersion, u"QVBExplorer v" + ApplicationVersionText() + u"     ");
}

// Only a read is cancelled and waited for here. The closing handlers run while the archive still
// exists. Then the views are emptied, then the pointer lists, and the archive is released last.
void TExplorer::CloseArchive()
{
    if (FWork && FWork->kind == TJobKind::jkRead) {
        CancelWork(); // the entry read uses the archive: it ends first
        WaitForWork();
    }
    for (const auto &handler : FArchiveClosingHandlers)
        handler();
    // the views first: no node or line may outlive the archive it refers to
    FView.TreeBeginUpdate();
    FView.TreeClear();
    FView.TreeEndUpdate();
    FView.ListBeginUpdate();
    FView.ListClear();
    FView.ListEndUpdate();
    FTreeDirectories.clear();
    FTreeNodes.clear();
    FListItems.clear();
    FTotalsText.clear();
    FArchive.reset();
    FArchiveFileName.clear();
}

// The top node is selected before the list is prepared, since PrepareListView reads the tree's
// selection.
void TExplorer::ShowArchive(const std::string &fileName)
{
    FView.SetCaption(std::u16string(kExplorerCaptionPrefix) + Utf8ToUtf16(fileName));
    PrepareTreeView();
    FView.TreeSelect(FView.TreeTopItem());
    PrepareListView();
}

// When MakeWayForCommand refuses, the current archive stays open. A failure the user can explain
// shows a message and removes the file from the Open Recent list. Any other failure is rethrown,
// after the old archive has already been closed.
void TExplorer::OpenFile(const std::string &fileName)
{
    if (!MakeWayForCommand())
        return;
    CloseArchive();
    try {
        FArchive = TQVBObject::Create(fileName);
    } catch (...) {
        const std::optional<std::string> reason = UserErrorText(std::current_exception());
        if (!reason)
            throw;
        FView.SetCaption(std::u16string(kExplorerCaption));
        FView.SetStatusText(spCount, {});
        FView.SetStatusText(spTotals, {});
        std::u16string text;
        try {
            // The exception being handled is rethrown so that its type chooses the text; a missing
            // file gets its own advice.
            throw;
        } catch (const EQVBFileDoesNotExist &) {
            text =
                u"The file " + Quoted(fileName) + u" does not exist: choose an existing archive.";
        } catch (...) {
            // A period is added only when the reason does not already end with one.
            text = u"Cannot open " + Quoted(fileName) + u" as an archive: " + Utf8ToUtf16(*reason) +
                   (reason->ends_with('.') ? u"" : u".") +
                   u"\nChoose a Quillvault archive (.qvb) or a help container (.tvh).";
        }
        if (FRecent != nullptr) {
            FRecent->Remove(fileName);
            FView.SetRecentArchives(FRecent->Paths());
        }
        ShowUserError(text);
        return;
    }
    // std::exchange hands the kept key to the new archive and leaves FKeptKey empty, so a kept key
    // serves one opening only.
    FArchive->SetCryptKey(std::exchange(FKeptKey, {}));
    FArchiveFileName = fileName;
    if (FRecent != nullptr) {
        FRecent->Add(fileName);
        FView.SetRecentArchives(FRecent->Paths());
    }
    ShowArchive(fileName);
    FView.PresetSaveDialog(fileName, {});
    // The key is asked for only when the archive has enciphered entries and no key yet.
    if (FArchive->HasCryptedFiles() && FArchive->CryptKey().empty())
        AskForKey();
}

void TExplorer::AskForKey()
{
    const std::u16string key =
        FView.InputBox(TranslateText(kKeyPromptTitle), TranslateText(kKeyPrompt), {});
    // An empty answer sets an empty key.
    FArchive->SetCryptKey(Utf16ToAnsi(key));
}

// A read leaves the commands on, so it is cancelled and waited for here. A create, export, change
// or task is never cancelled here: the result is whether IsWorking still reports work afterwards.
bool TExplorer::MakeWayForCommand()
{
    if (FWork && FWork->kind == TJobKind::jkRead) {
        CancelWork();
        WaitForWork();
    }
    return !IsWorking();
}

void TExplorer::MIOpenClick()
{
    if (!MakeWayForCommand())
        return;
    if (const std::optional<std::string> fileName = FView.RunOpenDialog())
        OpenFile(*fileName);
}

void TExplorer::MIExitClick()
{
    FView.Terminate();
}

void TExplorer::PrepareTreeView()
{
    FView.TreeBeginUpdate();
    FView.TreeClear();
    FTreeDirectories.clear();
    FTreeNodes.clear();
    if (FArchive) {
        // The root is added under kNoTreeNode, so it becomes the top node.
        const TTreeNodeId top = kNoTreeNode;
        FillTreeNode(top, *FArchive->Root());
        FView.TreeExpand(FView.TreeTopItem());
    }
    FView.TreeEndUpdate();
}

// The tree is filled depth first. Each directory's index in FTreeDirectories is its node's data,
// and FTreeNodes holds that node at the same index. The two lists stay parallel, which
// GoToParentFolder and ShowFoundEntry rely on. The root is 0, its first subfolder 1, that
// subfolder's first child 2.
void TExplorer::FillTreeNode(TTreeNodeId parent, TQVBDirectory &directory)
{
    const auto index = static_cast<std::int64_t>(FTreeDirectories.size());
    FTreeDirectories.push_back(&directory);
    const TTreeNodeId node =
        FView.TreeAddNode(parent, directory.Name(), index, eiFolderClosed, eiFolderOpen);
    FTreeNodes.push_back(node);
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        FillTreeNode(node, *directory.GetDirectories(i));
}

TQVBDirectory *TExplorer::SelectedDirectory() const
{
    const TTreeNodeId node = FView.TreeSelected();
    if (node == kNoTreeNode)
        return nullptr;
    // The node's data is checked against the list, so a node with no matching entry gives nullptr
    // instead of an out-of-range read.
    const std::int64_t index = FView.TreeNodeData(node);
    if (index < 0 || static_cast<std::size_t>(index) >= FTreeDirectories.size())
        return nullptr;
    return FTreeDirectories[static_cast<std::size_t>(index)];
}

// Folders come first, then files, each kept only if the filter matches. A line's data is its index
// in FListItems, so skipped entries take no index. The count and the totals cover only the files
// shown, not folders.
void TExplorer::PrepareListView()
{
    FView.ListBeginUpdate();
    FView.ListClear();
    FListItems.clear();
    FTotalsText.clear();
    if (TQVBDirectory *directory = SelectedDirectory()) {
        FListItems.reserve(static_cast<std::size_t>(directory->DirectoryCount()) +
                           static_cast<std::size_t>(directory->FileCount()));
        TExplorerListLine line; // one line's texts, reused so that their storage is kept
        for (std::int32_t i = 0; i < directory->DirectoryCount(); ++i) {
            TQVBDirectory *sub = directory->GetDirectories(i);
            if (!FListFilter.Matches(sub->Name()))
                continue;
            line.cells[0] = sub->Name();
            line.imageIndex = eiFolderClosed;
            line.data = static_cast<std::int64_t>(FListItems.size());
            FListItems.push_back({sub, nullptr});
            FView.ListAddLine(line);
        }
        // The totals are summed as long double and handed to TotalsText in that form.
        long double actualTotal = 0;
        long double storedTotal = 0;
        std::int64_t shown = 0;
        for (std::int32_t i = 0; i < directory->FileCount(); ++i) {
            TQVBFile *file = directory->GetFiles(i);
            if (!FListFilter.Matches(file->Name()))
                continue;
            ++shown;
            line.cells[0] = file->Name();
            AssignKiloBytesText(line.cells[1], file->ActualSize());
            AssignKiloBytesText(line.cells[2], file->Size());
            AssignRatioText(line.cells[3], file->Size(), file->ActualSize());
            line.imageIndex = eiFile;
            line.data = static_cast<std::int64_t>(FListItems.size());
            FListItems.push_back({nullptr, file});
            FView.ListAddLine(line);
            actualTotal += static_cast<long double>(file->ActualSize());
            storedTotal += static_cast<long double>(file->Size());
        }
        FView.SetStatusText(spCount, FileCountText(shown));
        FTotalsText = TotalsText(actualTotal, storedTotal);
        FView.SetStatusText(spTotals, FTotalsText);
    }
    FView.ListEndUpdate();
}

void TExplorer::Reload()
{
    if (FArchiveFileName.empty())
        return;
    const std::string fileName = FArchiveFileName; // CloseArchive clears it
    // Reopening goes through OpenFile, so the tree and list are rebuilt from the file, and a file
    // that is gone leaves the Open Recent list.
    OpenFile(fileName);
}

void TExplorer::GoToParentFolder()
{
    // Nothing happens with no selection or at the root.
    const TQVBDirectory *directory = SelectedDirectory();
    if (directory == nullptr || directory->Parent() == nullptr)
        return;
    const auto found =
        std::find(FTreeDirectories.begin(), FTreeDirectories.end(), directory->Parent());
    if (found != FTreeDirectories.end())
        FView.TreeSelect(FTreeNodes[static_cast<std::size_t>(found - FTreeDirectories.begin())]);
}

void TExplorer::AttachRecentArchives(TRecentArchives &recent)
{
    FRecent = &recent;
    RefreshRecentArchives();
}

void TExplorer::RefreshRecentArchives()
{
    if (FRecent == nullptr)
        return;
    // Load reads the list again before it is shown.
    FRecent->Load();
    FView.SetRecentArchives(FRecent->Paths());
}

void TExplorer::OpenRecentArchive(int index)
{
    if (FRecent == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= FRecent->Paths().size())
        return;
    // The path is copied because OpenFile changes FRecent's list through Add or Remove.
    const std::string path = FRecent->Paths()[static_cast<std::size_t>(index)];
    OpenFile(path);
}

void TExplorer::SetListFilter(std::u16string_view pattern)
{
    // A new filter rebuilds the list, so every line's data and FListItems index start afresh.
    FListFilter = TNamePattern(pattern);
    PrepareListView();
}

// The search runs as a task on the worker thread. `results` is shared between the body, which
// fills it, and the finish, which hands it on. The body holds the root pointer, so the archive
// must stay open until the task ends. A cancelled search is dropped without a message.
bool TExplorer::FindInArchive(std::u16string_view pattern,
                              std::function<void(std::shared_ptr<const TFindResults>)> onFound)
{
    if (!FArchive || !MakeWayForCommand())
        return false;
    auto results = std::make_shared<TFindResults>();
    TQVBDirectory *root = FArchive->Root();
    return StartTask(
        [results, root, namePattern = TNamePattern(pattern)](
            const std::atomic<bool> &cancel, const std::function<void(std::u16string)> &) {
            *results = FindEntries(*root, namePattern, &cancel);
        },
        [this, results, onFound = std::move(onFound)](const std::exception_ptr &error,
                                                      bool cancelled) {
            if (cancelled)
                return;
            if (error) {
                ShowTaskError(u"Cannot search " + Quoted(FArchiveFileName), error);
                return;
            }
            onFound(results);
        });
}

void TExplorer::ShowFoundEntry(const TFoundEntry &entry)
{
    // The folder must belong to the archive now open, since results can outlive the archive they
    // came from.
    if (!FArchive || entry.folder == nullptr || entry.folder->Owner() != FArchive.get())
        return;
    const auto directory =
        std::find(FTreeDirectories.begin(), FTreeDirectories.end(), entry.folder);
    if (directory == FTreeDirectories.end())
        return;
    // When the filter hides the found name, the filter is cleared so that its line can exist.
    if (!FListFilter.Matches(TFindResults::NameOf(entry))) {
        FListFilter = TNamePattern();
        FView.ShowListFilter({});
    }
    FView.TreeSelect(FTreeNodes[static_cast<std::size_t>(directory - FTreeDirectories.begin())]);
    // The lines are searched after the selection, so a line is found only if the list has been
    // rebuilt for that folder by then.
    for (std::size_t i = 0; i < FListItems.size(); ++i) {
        const TListItem &item = FListItems[i];
        if ((entry.file != nullptr && item.file == entry.file) ||
            (entry.directory != nullptr && item.directory == entry.directory)) {
            FView.ListSelectData(static_cast<std::int64_t>(i));
            return;
        }
    }
}

void TExplorer::AddArchiveClosingHandler(std::function<void()> handler)
{
    FArchiveClosingHandlers.push_back(std::move(handler));
}

TPickedEntries TExplorer::SelectedEntries() const
{
    TPickedEntries picked;
    // Data values out of range are skipped. Folders and files are kept apart, each in list order.
    for (const std::int64_t data : FView.ListSelectedDataAll()) {
        if (data < 0 || static_cast<std::size_t>(data) >= FListItems.size())
            continue;
        const TListItem &item = FListItems[static_cast<std::size_t>(data)];
        if (item.directory != nullptr)
            picked.directories.push_back(item.directory);
        else if (item.file != nullptr)
            picked.files.push_back(item.file);
    }
    return picked;
}

bool TExplorer::StartTask(TTaskBody body, TTaskFinish finish)
{
    if (!MakeWayForCommand())
        return false;
    auto work = std::make_shared<TWork>();
    work->kind = TJobKind::jkTask;
    work->finish = std::move(finish);
    // The body runs on the worker thread. Its progress texts pass through the throttle, and texts
    // that come before it is due are dropped.
    StartWork(work, [this, body = std::move(body)](const std::shared_ptr<TWork> &w) {
        TProgressThrottle throttle;
        body(w->cancel, [&](std::u16string text) {
            if (throttle.Due())
                PostStatus(w, std::move(text));
        });
    });
    return true;
}

void TExplorer::ShowTaskError(const std::u16string &what, const std::exception_ptr &error)
{
    const std::optional<std::string> reason = UserErrorText(error);
    // A fault of the program is rethrown on the interface thread instead of being shown as a
    // message.
    if (!reason)
        std::rethrow_exception(error);
    ShowUserError(what + u": " + Utf8ToUtf16(*reason));
}

void TExplorer::TVTreeChange()
{
    PrepareListView();
    FView.SetExportEnabled(FView.TreeSelected() != kNoTreeNode);
}

void TExplorer::ShowUserError(const std::u16string &text)
{
    LogMessage(u"ERRMSG: " + text);
    FView.ShowErrorMessage(text);
}

// Unlike the commands, a double click does not cancel a running read: during any work, a read
// included, it does nothing.
void TExplorer::LVListDblClick()
{
    // one piece of work at a time: an export reads the same archive file
    if (!FArchive || IsWorking())
        return;
    const std::optional<std::int64_t> data = FView.ListSelectedData();
    if (!data || *data < 0 || static_cast<std::size_t>(*data) >= FListItems.size())
        return;
    TQVBFile *file = FListItems[static_cast<std::size_t>(*data)].file;
    if (file == nullptr)
        return; // a subdirectory line
    // The key is asked for before the read starts if the entry is enciphered and no key is set
    // yet.
    if (file->CompressionStyle() == csCryptRC5 && FArchive->CryptKey().empty())
        AskForKey();
    StartRead(*file);
}

// A read does not set the working state, so the commands stay on. Only the totals pane shows
// "Reading", and FinishRead puts the totals back.
void TExplorer::StartRead(TQVBFile &file)
{
    auto work = std::make_shared<TWork>();
    work->kind = TJobKind::jkRead;
    work->target = FArchiveFileName;
    work->entry = &file;
    FView.SetStatusText(spTotals, FormatTranslated(u"Reading %s...", {EntryPathText(file)}));
    StartWork(work, [](const std::shared_ptr<TWork> &w) {
        w->data = ReadEntryData(*w->entry, w->cancel);
    });
}

// A cancelled read, or one whose archive has gone, shows nothing. An error on an enciphered entry
// asks for the key again and starts a new read. An empty answer ends the attempts.
void TExplorer::FinishRead(const TWork &work)
{
    FView.SetStatusText(spTotals, FTotalsText);
    if (work.cancel || !FArchive)
        return; // the archive closed, or the user stopped the read: nothing opens
    TQVBFile &file = *work.entry;
    if (!work.error) {
        ShowEntry(file, work.data);
        return;
    }
    const std::optional<std::string> reason = UserErrorText(work.error);
    if (!reason)
        std::rethrow_exception(work.error);
    const bool enciphered = file.CompressionStyle() == csCryptRC5;
    std::u16string text = u"Cannot read " + EntryPathText(file) + u" in " +
                          Quoted(FArchiveFileName) + u": " + Utf8ToUtf16(*reason);
    if (enciphered)
        text += u" (the entry is enciphered: is the key right?)";
    ShowUserError(text);
    if (!enciphered)
        return;
    const std::u16string key =
        FView.InputBox(TranslateText(kKeyPromptTitle), TranslateText(kKeyPrompt), {});
    if (key.empty())
        return; // the user gave up; the key stays as it was
    FArchive->SetCryptKey(Utf16ToAnsi(key));
    StartRead(file);
}

void TExplorer::ShowEntry(TQVBFile &file, const std::string &data)
{
    try {
        // After ShowArchive, the caption holds the archive's name, so it decides whether the
        // archive counts as a help container.
        if (IsHelpPageEntry(FView.Caption(), file.Name())) {
            THelpHTMLFile page;
            page.LoadFromString(data);
            FView.ShowTextViewer(file.Name() + u" - " + page.Title(), page.Data());
        } else if (IsPictureEntryName(file.Name())) {
            FView.ShowPhotoViewer(data, file.Name(), FormatByteSize(file.ActualSize(), u"B"));
        } else {
            FView.ShowTextViewer(file.Name(), data);
        }
    } catch (...) {
        const std::optional<std::string> reason = UserErrorText(std::current_exception());
        if (!reason)
            throw;
        ShowUserError(u"Cannot show " + EntryPathText(file) + u" of " + Quoted(FArchiveFileName) +
                      u": " + Utf8ToUtf16(*reason));
    }
}

void TExplorer::MICreateANewClick()
{
    if (!MakeWayForCommand())
        return;
    const std::optional<std::string> folder = FView.RunFolderPicker();
    if (!folder)
        return;
    CreateFromFolders({*folder});
}

// The current archive is closed before the worker starts. The progress handler throws
// EWorkCancelled once the flag is set. Entries that cannot be stored are only collected as
// warnings, which FinishWork reads after the join.
void TExplorer::CreateFromFolders(const std::vector<std::string> &folders)
{
    if (IsWorking() || folders.empty())
        return;
    const std::optional<std::string> target = FView.RunSaveDialog();
    if (!target)
        return;
    CloseArchive();
    FView.SetCaption(std::u16string(kExplorerCaption));
    auto work = std::make_shared<TWork>();
    work->kind = TJobKind::jkCreate;
    work->target = *target;
    StartWork(work, [this, folders](const std::shared_ptr<TWork> &w) {
        TProgressThrottle throttle;
        CreateArchiveFromFolders(
            w->target, folders,
            [&](const std::u16string &name, std::int32_t size, std::int32_t processed,
                std::int32_t compressed) {
                if (w->cancel)
                    throw EWorkCancelled();
                if (throttle.Due())
                    PostStatus(w, CompressionProgressText(name, size, processed, compressed));
            },
            [&](const std::string &path, const std::string &reason) {
                w->warnings.push_back(path + ": " + reason);
            });
    });
}

void TExplorer::ACExportFolderExecute()
{
    if (!MakeWayForCommand())
        return;
    TQVBDirectory *directory = SelectedDirectory();
    if (directory == nullptr)
        return;
    const std::optional<std::string> folder = FView.RunFolderPicker();
    if (!folder)
        return;
    auto work = std::make_shared<TWork>();
    work->kind = TJobKind::jkExport;
    work->target = *folder;
    // The worker holds `directory` as a raw pointer into the open archive for the whole export.
    StartWork(work, [this, directory](const std::shared_ptr<TWork> &w) {
        TProgressThrottle throttle;
        ExportDirectory(*directory, w->target, [&](const TQVBFile &file) {
            if (w->cancel)
                throw EWorkCancelled();
            if (throttle.Due())
                PostStatus(w, u"Exporting " + EntryPathText(file));
        });
    });
}

void TExplorer::ShowSkippedEntries(const std::string &target,
                                   const std::vector<std::string> &warnings)
{
    // Only the first 20 warnings are logged and listed; the rest are counted in the heading, and
    // "..." marks them.
    constexpr std::size_t kShown = 20;
    std::u16string text = u"The archive " + Quoted(target) + u" was created without " +
                          Utf8ToUtf16(std::to_string(warnings.size())) +
                          (warnings.size() == 1 ? u" entry" : u" entries") +
                          u" that could not be stored:";
    for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i) {
        LogMessage(u"Skipped while creating " + Quoted(target) + u": " + Utf8ToUtf16(warnings[i]));
        text += u"\n" + Utf8ToUtf16(warnings[i]);
    }
    if (warnings.size() > kShown)
        text += u"\n...";
    FView.ShowInformationMessage(text);
}

void TExplorer::PostStatus(const std::shared_ptr<TWork> &work, std::u16string text)
{
    // The text is set later, on the interface thread. The FAlive weak pointer guards `this`. The
    // weak work pointer and the comparison with FWork drop texts from a job that has finished,
    // been replaced or been cancelled.
    FView.PostToInterfaceThread([this, alive = std::weak_ptr<int>(FAlive),
                                 weakWork = std::weak_ptr<TWork>(work), text = std::move(text)] {
        if (alive.expired())
            return;
        const std::shared_ptr<TWork> current = weakWork.lock();
        if (current && current == FWork && !current->cancel)
            FView.SetStatusText(spTotals, text);
    });
}

void TExplorer::StartWork(std::shared_ptr<TWork> work,
                          std::function<void(const std::shared_ptr<TWork> &)> body)
{
    // FWork is set before the thread starts, and the thread keeps its own shared pointer to the
    // work. FWorker must not hold a joinable thread when it is assigned below, since assigning to
    // one calls std::terminate.
    FWork = std::move(work);
    if (FWork->kind != TJobKind::jkRead) {
        // a read is short and leaves the commands on: they stop it (Esc does too)
        FView.SetBusyCursor(true);
        FView.SetWorking(true);
        FView.SetStatusText(spTotals, {});
    }
    FWorker = std::thread(
        [this, work = FWork, body = std::move(body), alive = std::weak_ptr<int>(FAlive)] {
            try {
                body(work);
            } catch (...) {
                // Every exception is stored instead of escaping the thread. The interface thread
                // sorts it out in FinishWork.
                work->error = std::current_exception();
            }
            FView.PostToInterfaceThread([this, alive, work] {
                // FinishWork runs only if this work is still current. After WaitForWork has
                // already finished it, or a newer job has replaced it, the posted call does
                // nothing.
                if (!alive.expired() && work == FWork)
                    FinishWork();
            });
        });
}

void TExplorer::CancelWork()
{
    if (FWork)
        FWork->cancel = true;
}

void TExplorer::WaitForWork()
{
    // This finishes at once, joining the worker, so the posted finisher later finds FWork changed
    // and does nothing.
    if (FWorker.joinable())
        FinishWork();
}

void TExplorer::FinishWork()
{
    // The join comes first, so the worker's data, error and warnings are complete before they are
    // read.
    if (FWorker.joinable())
        FWorker.join();
    const std::shared_ptr<TWork> work = std::move(FWork);
    FWork.reset();
    if (!work)
        return;
    // The work is handled by kind: a read, a task, a change, and then creating or exporting.
    if (work->kind == TJobKind::jkRead) {
        FinishRead(*work);
        return;
    }
    FView.SetWorking(false);
    FView.SetBusyCursor(false);
    if (work->kind == TJobKind::jkTask) {
        FView.SetStatusText(spTotals, FTotalsText); // the list's totals again
        if (work->finish)
            work->finish(work->error, work->cancel);
        return;
    }
    if (work->kind == TJobKind::jkChange) {
        FinishChange(*work);
        return;
    }
    const bool creating = work->kind == TJobKind::jkCreate;
    if (!work->error) {
        if (creating) {
            FView.SetStatusText(spTotals, {});
            // A created archive is opened at once, and the skipped entries are shown after it.
            OpenFile(work->target);
            if (!work->warnings.empty())
                ShowSkippedEntries(work->target, work->warnings);
        } else {
            FView.SetStatusText(spTotals, {});
            FView.ShowInformationMessage(TranslateText(kDoneText));
        }
        return;
    }
    // the libraries wrap what a progress handler raises: the flag tells a cancel apart
    if (work->cancel) {
        // A cancelled creation wrote no archive; a cancelled export keeps the files already
        // written.
        FView.SetStatusText(spTotals, creating ? u"Creation cancelled: " + Quoted(work->target) +
                                                     u" was not written."
                                               : u"Export cancelled: the files written so far "
                                                 u"are complete.");
        return;
    }
    const std::optional<std::string> reason = UserErrorText(work->error);
    // Faults of the program are rethrown here, on the interface thread.
    if (!reason)
        std::rethrow_exception(work->error);
    FView.SetStatusText(spTotals, {});
    ShowUserError(creating
                      ? u"Cannot create " + Quoted(work->target) + u": " + Utf8ToUtf16(*reason) +
                            u"\nNo archive was written; check the folders and try again."
                      : u"Cannot export to " + Quoted(work->target) + u": " + Utf8ToUtf16(*reason));
}

} // namespace qvb
