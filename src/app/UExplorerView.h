// What the explorer's logic needs of its window: the tree, the list grid, the status bar,
// the caption and cursor, the dialogs, the input box, the viewers, the settings file and
// the hand-over of background results to the interface thread. The Qt window implements
// it; the tests implement it with a recording fake.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvb {

/// A tree node as the view names it; kNoTreeNode for none.
using TTreeNodeId = std::int64_t;
constexpr TTreeNodeId kNoTreeNode = -1;

/// Image indexes of the explorer's image list (tree, list and menu share it).
enum TExplorerImage : int { eiFolderClosed = 0, eiFolderOpen = 1, eiFile = 2 };

/// Panels of the status bar.
enum TStatusPanel : int { spCount = 0, spTotals = 1, spVersion = 2 };

/// One line of the list grid: four cell captions, the image of cell 0 and a data
/// reference that the logic gives back on a double click.
struct TExplorerListLine
{
    std::u16string cells[4];
    int imageIndex = eiFile;
    std::int64_t data = -1;
};

class IExplorerView
{
public:
    virtual ~IExplorerView() = default;

    // The tree. Changing the selection (by the user or by TreeSelect) calls
    // TExplorer::TVTreeChange.
    virtual void TreeBeginUpdate() = 0;
    virtual void TreeEndUpdate() = 0;
    virtual void TreeClear() = 0;
    /// Adds a node under `parent` (kNoTreeNode: a top node) and returns it.
    virtual TTreeNodeId TreeAddNode(TTreeNodeId parent, const std::u16string &text,
                                    std::int64_t data, int imageIndex, int selectedImageIndex) = 0;
    virtual void TreeExpand(TTreeNodeId node) = 0;
    virtual TTreeNodeId TreeTopItem() const = 0;
    virtual TTreeNodeId TreeSelected() const = 0;
    virtual std::int64_t TreeNodeData(TTreeNodeId node) const = 0;
    virtual void TreeSelect(TTreeNodeId node) = 0;

    // The list grid. A double click (or Enter) calls TExplorer::LVListDblClick.
    virtual void ListBeginUpdate() = 0;
    virtual void ListEndUpdate() = 0;
    virtual void ListClear() = 0;
    /// Adds a line with a copy of `line`'s texts.
    virtual void ListAddLine(const TExplorerListLine &line) = 0;
    /// The data of the selected line, or none.
    virtual std::optional<std::int64_t> ListSelectedData() const = 0;
    /// The data of every selected line, in the list's order (the list may select several).
    virtual std::vector<std::int64_t> ListSelectedDataAll() const
    {
        const std::optional<std::int64_t> data = ListSelectedData();
        return data ? std::vector<std::int64_t>{*data} : std::vector<std::int64_t>{};
    }
    /// Selects the line with data `data` alone and brings it into view (none: nothing).
    virtual void ListSelectData(std::int64_t /*data*/) {}
    /// The filter box shows `pattern` (the logic changed the list's filter).
    virtual void ShowListFilter(const std::u16string & /*pattern*/) {}

    // Status bar, caption, cursor, actions.
    virtual void SetStatusText(TStatusPanel panel, const std::u16string &text) = 0;
    virtual void SetCaption(const std::u16string &caption) = 0;
    virtual std::u16string Caption() const = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void SetExportEnabled(bool enabled) = 0;
    /// Long work started or ended: the view offers Cancel and disables the commands that
    /// would replace the archive while it runs.
    virtual void SetWorking(bool working) = 0;
    virtual void Terminate() = 0;

    // Dialogs (UTF-8 paths). Each returns none when cancelled.
    virtual std::optional<std::string> RunOpenDialog() = 0;
    virtual std::optional<std::string> RunSaveDialog() = 0;
    virtual std::optional<std::string> RunFolderPicker() = 0;
    virtual void PresetOpenDialog(const std::string &fileName, const std::string &folder) = 0;
    virtual void PresetSaveDialog(const std::string &fileName, const std::string &folder) = 0;
    virtual void PresetFolderPicker(const std::string &selection) = 0;
    /// The input box: the typed text, or `defaultText` when cancelled.
    virtual std::u16string InputBox(const std::u16string &title, const std::u16string &prompt,
                                    const std::u16string &defaultText) = 0;
    virtual void ShowErrorMessage(const std::u16string &text) = 0;
    virtual void ShowInformationMessage(const std::u16string &text) = 0;
    /// Files to add to the archive (UTF-8 paths); empty when cancelled.
    virtual std::vector<std::string> RunOpenFilesDialog() { return {}; }
    /// A yes-or-no question (the program's AskQuestion); true for yes.
    virtual bool AskQuestion(const std::u16string & /*text*/) { return false; }

    // Viewers: each shows a copy and lives on its own.
    /// A text viewer over the bytes (Windows-1252 characters up to a zero byte).
    virtual void ShowTextViewer(const std::u16string &caption, const std::string &bytes) = 0;
    /// The picture viewer; raises EInvalidGraphic for bytes it cannot decode.
    virtual void ShowPhotoViewer(const std::string &bytes, const std::u16string &name,
                                 const std::u16string &sizeText) = 0;

    /// Settings: the window position, size, splitter and column widths are kept under
    /// "FormStorage" of this file, the Open Recent list under "Recent".
    virtual void AttachPositionStore(const std::string &iniFileName) = 0;

    /// Runs `work` on the interface thread, later, from its event queue. Callable from any
    /// thread.
    virtual void PostToInterfaceThread(std::function<void()> work) = 0;

    /// The File menu's Open Recent list changed: the archives, newest first.
    virtual void SetRecentArchives(const std::vector<std::string> & /*paths*/) {}
};

} // namespace qvb
