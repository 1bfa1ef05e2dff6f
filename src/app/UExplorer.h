// The explorer's main window without its widgets: the current archive, the tree and list
// it fills, the double-click rules, the key prompt, and the create and export commands
// that run in the background. It reaches the window only through IExplorerView.
#pragma once

#include "app/UExplorerView.h"
#include "archive/QVBArchive.h"

#include <atomic>
#include <exception>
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
    void ACExportFolderExecute();
    void PrepareTreeView();
    void PrepareListView();

    /// Long work: whether it runs, asking it to stop, waiting for its end (its result is
    /// then handled at once).
    bool IsWorking() const { return FWorker.joinable(); }
    void CancelWork();
    void WaitForWork();

    TQVBObject *Archive() const { return FArchive.get(); }
    const std::string &ArchiveFileName() const { return FArchiveFileName; }

private:
    enum class TJobKind { jkCreate, jkExport };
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
    };

    void CloseArchive();
    void ShowArchive(const std::string &fileName);
    void AskForKey();
    /// The entry's decoded bytes; on a failure of an enciphered entry, says so and asks
    /// for the key again. None when the user gave up (the error was shown).
    std::optional<std::string> ReadEntry(TQVBFile &file);
    void ShowEntry(TQVBFile &file);
    void FillTreeNode(TTreeNodeId node, TQVBDirectory &directory);
    TQVBDirectory *SelectedDirectory() const;
    void ShowUserError(const std::u16string &text);
    void StartWork(std::shared_ptr<TWork> work,
                   std::function<void(const std::shared_ptr<TWork> &)> body);
    void FinishWork();
    void PostStatus(const std::shared_ptr<TWork> &work, std::u16string text);
    /// Tells which entries a creation left out (the first few), and logs them.
    void ShowSkippedEntries(const std::string &target, const std::vector<std::string> &warnings);

    IExplorerView &FView;
    std::string FExecutablePath;
    std::unique_ptr<TQVBObject> FArchive;
    std::string FArchiveFileName;
    std::vector<TQVBDirectory *> FTreeDirectories; ///< a tree node's data is an index here
    std::vector<TListItem> FListItems;             ///< a list line's data is an index here
    std::shared_ptr<TWork> FWork;
    std::thread FWorker;
    /// Results posted to the interface thread check this, so that none reaches a
    /// destroyed window.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

} // namespace qvb
