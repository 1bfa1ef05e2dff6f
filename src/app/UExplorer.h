// The explorer's main window without its widgets: the current archive, the tree and list
// it fills, the double-click rules, the key prompt, and the create and export commands
// that run in the background. It reaches the window only through IExplorerView.
#pragma once

#include "app/UArchiveSearch.h"
#include "app/UExplorerView.h"
#include "app/UExtractSelection.h"
#include "app/URecentArchives.h"
#include "archive/QVBArchive.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qvb {

inline constexpr std::u16string_view kExplorerCaption = u"QVB Explorer";
inline constexpr std::u16string_view kExplorerCaptionPrefix = u"Explorer - ";
inline constexpr std::u16string_view kKeyPromptTitle =
    u"Fichier prot\u00E9g\u00E9 par mot de passe";
inline constexpr std::u16string_view kKeyPrompt = u"Entrez la cl\u00E9";
inline constexpr std::u16string_view kDoneText = u"Done.";
inline constexpr std::u16string_view kOpenDialogFilter =
    u"Quillvault (*.qvb)|*.qvb|Tarvo's HTML Help (*.tvh)|*.tvh|All Files (*.*)|*.*";
inline constexpr std::u16string_view kSaveDialogDefaultExtension = u"qvb";

class TExplorer
{
public:
    /// `executablePath`: the program's own file, whose folder the dialogs start in when
    /// no archive is given.
    TExplorer(IExplorerView &view, std::string executablePath);
    TExplorer(const TExplorer &) = delete;
    TExplorer &operator=(const TExplorer &) = delete;
    /// Cancels running work and waits for it.
    ~TExplorer();

    /// Start: `candidate` is the first command-line argument (empty when none).
    void FormCreate(const std::string &candidate);
    /// Replaces the current archive by the file `fileName` (UTF-8). A file that cannot be
    /// opened is reported with the standard error message; the window then shows no
    /// archive.
    void OpenFile(const std::string &fileName);
    void MIOpenClick();
    void MIExitClick();
    void TVTreeChange();
    void LVListDblClick();
    void MICreateANewClick();
    /// Creates a new archive from disk folders (dropped on the window): asks where to
    /// save it, then stores them in the background as MICreateANewClick does (several
    /// folders each become a folder of the root).
    void CreateFromFolders(const std::vector<std::string> &folders);
    void ACExportFolderExecute();
    // Changing the archive (UExplorerChanges.cpp): each rewrites it in the background,
    // then shows the new archive with the same folder selected.
    /// Adds disk files and folders (UTF-8 paths) to the shown folder (Add files..., Add
    /// folder..., a drop from a file manager); asks before replacing a file of a name.
    void AddPaths(const std::vector<std::string> &paths);
    void MIAddFilesClick();
    void MIAddFolderClick();
    /// Deletes the selected line's file or folder, once the user says yes.
    void MIDeleteClick();
    /// Renames the selected line's file or folder to a name typed in the input box.
    void MIRenameClick();
    /// Makes a folder, named in the input box, in the shown folder.
    void MINewFolderClick();
    void PrepareTreeView();
    void PrepareListView();
    /// Shows only the current folder's entries whose names fit `pattern` (TNamePattern:
    /// plain text or masks; empty shows every entry), and refills the list.
    void SetListFilter(std::u16string_view pattern);

    /// Finds the entries of the whole archive whose names fit `pattern` as long work (off
    /// the interface thread, Cancel offered); `onFound` gets them on the interface thread.
    /// False when nothing was started (no archive, or other work runs).
    bool FindInArchive(std::u16string_view pattern,
                       std::function<void(std::shared_ptr<const TFindResults>)> onFound);
    /// Selects the folder of a found entry in the tree and the entry in the list (a
    /// filter that would hide it is cleared). The entry must be of the current archive.
    void ShowFoundEntry(const TFoundEntry &entry);
    /// `handler` runs whenever the current archive is closed or replaced, before it goes:
    /// what refers to its entries must be dropped then.
    void AddArchiveClosingHandler(std::function<void()> handler);
    /// The entries of the list's selected lines, in the list's order.
    TPickedEntries SelectedEntries() const;

    /// Long work for the explorer's tools: `body` runs off the interface thread with the
    /// cancel flag and a status reporter; `finish` then runs on the interface thread with
    /// the error raised (if any) and whether the user cancelled. False when other work runs.
    using TTaskBody = std::function<void(const std::atomic<bool> &cancel,
                                         const std::function<void(std::u16string)> &status)>;
    using TTaskFinish = std::function<void(std::exception_ptr error, bool cancelled)>;
    bool StartTask(TTaskBody body, TTaskFinish finish);
    /// Shows an error of long work that the input or the system explains as "`what`: reason"
    /// (logged); rethrows a fault of the program.
    void ShowTaskError(const std::u16string &what, const std::exception_ptr &error);

    /// F5: opens the current archive again (its changes on disk are shown).
    void Reload();
    /// Backspace, Alt+Up: selects the parent of the selected folder.
    void GoToParentFolder();
    /// The Open Recent list the window shows; archives opened are added to it, those
    /// that fail to open are taken out. Read again (missing files dropping out) by
    /// RefreshRecentArchives.
    void AttachRecentArchives(TRecentArchives &recent);
    void RefreshRecentArchives();
    /// Opens the archive of the Open Recent list at `index` (0 is the newest).
    void OpenRecentArchive(int index);

    /// Work in the background (creating, exporting, reading a double-clicked entry):
    /// whether it runs, asking it to stop, waiting for its end (its result is then handled
    /// at once).
    bool IsWorking() const { return FWorker.joinable(); }
    void CancelWork();
    void WaitForWork();

    TQVBObject *Archive() const { return FArchive.get(); }
    const std::string &ArchiveFileName() const { return FArchiveFileName; }

private:
    enum class TJobKind { jkCreate, jkExport, jkTask, jkChange, jkRead };
    struct TListItem
    {
        TQVBDirectory *directory = nullptr;
        TQVBFile *file = nullptr;
    };
    /// What the worker and the interface thread share about one piece of work.
    struct TWork
    {
        TJobKind kind = TJobKind::jkCreate;
        std::string target; ///< the archive created, or the export folder
        std::atomic<bool> cancel{false};
        std::exception_ptr error;
        std::vector<std::string> warnings; ///< written by the worker, read after it ended
        TTaskFinish finish;                ///< jkTask
        std::u16string folder;             ///< jkChange: the folder shown again afterwards
        TQVBFile *entry = nullptr;         ///< the entry read
        std::string data;                  ///< its bytes, once read
    };

    void CloseArchive();
    void ShowArchive(const std::string &fileName);
    void AskForKey();
    /// Reads the entry in the background; its viewer opens when the read ends.
    void StartRead(TQVBFile &file);
    /// A read that ended: shows the entry, or says why it could not be read (for an
    /// enciphered entry, asks for the key again and reads once more).
    void FinishRead(const TWork &work);
    /// Stops a running entry read (its viewer will not open) so that a command can go on;
    /// false while creating or exporting, which a command must not disturb.
    bool MakeWayForCommand();
    void ShowEntry(TQVBFile &file, const std::string &data);
    void FillTreeNode(TTreeNodeId node, TQVBDirectory &directory);
    TQVBDirectory *SelectedDirectory() const;
    void ShowUserError(const std::u16string &text);
    void StartWork(std::shared_ptr<TWork> work,
                   std::function<void(const std::shared_ptr<TWork> &)> body);
    void FinishWork();
    void PostStatus(const std::shared_ptr<TWork> &work, std::u16string text);
    struct TChangeRequest;
    void StartChange(TChangeRequest request);
    void FinishChange(const TWork &work);
    /// Tells which entries a creation left out (the first few), and logs them.
    void ShowSkippedEntries(const std::string &target, const std::vector<std::string> &warnings);

    IExplorerView &FView;
    std::string FExecutablePath;
    std::unique_ptr<TQVBObject> FArchive;
    std::string FArchiveFileName;
    std::vector<TQVBDirectory *> FTreeDirectories; ///< a tree node's data is an index here
    std::vector<TListItem> FListItems;             ///< a list line's data is an index here
    TNamePattern FListFilter;
    std::u16string FTotalsText;          ///< the list's totals, shown again after a tool's work
    std::vector<TTreeNodeId> FTreeNodes; ///< the node of each directory in FTreeDirectories
    std::vector<std::function<void()>> FArchiveClosingHandlers;
    std::string FKeptKey; ///< the key given again to the archive reopened after a change
    TRecentArchives *FRecent = nullptr;
    std::shared_ptr<TWork> FWork;
    std::thread FWorker;
    /// Results posted to the interface thread check this, so that none reaches a
    /// destroyed window.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

} // namespace qvb
