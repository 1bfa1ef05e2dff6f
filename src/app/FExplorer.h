// The explorer's main window over Qt Widgets: menu bar, folder tree, list grid and status
// bar, implementing IExplorerView for the logic in TExplorer. The tree, the message boxes,
// the input box and the dialogs are plain Qt widgets, each behind one view method.
#pragma once

#include "app/UExplorer.h"

#include <QMainWindow>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace qvb {

class TIVirtualGrid;
class TExplorerTools;

class TExplorerWindow : public QMainWindow, public IExplorerView
{
    Q_OBJECT

public:
    /// `executablePath`: the program file (the dialogs' folder when no archive is given).
    explicit TExplorerWindow(const std::string &executablePath, QWidget *parent = nullptr);
    ~TExplorerWindow() override;

    TExplorer &Logic() { return *FLogic; }
    QTreeWidget *Tree() const { return FTree; }
    TIVirtualGrid *List() const { return FList; }
    QLabel *StatusPanel(int index) const { return FStatus[index]; }
    QPushButton *CancelButton() const { return FCancel; }
    QAction *ExportAction() const { return FExportFolder; }
    QAction *NewAction() const { return FNewQVB; }
    QAction *OpenAction() const { return FOpen; }
    QSplitter *Splitter() const { return FSplitter; }
    QMenu *ToolsMenu() const { return FToolsMenu; }
    TExplorerTools &Tools() { return *FTools; }
    QAction *ReloadAction() const { return FReload; }
    QAction *ExitAction() const { return FExit; }
    QMenu *RecentMenu() const { return FRecentMenu; }
    /// The archive a drop of `data` would open: one local .qvb or .tvh file, else empty.
    static QString DroppedArchive(const QMimeData *data);
    /// The local files and folders a drop of `mime` adds to the shown folder: none while
    /// no archive is open or work runs.
    std::vector<std::string> DroppedFilesToAdd(const QMimeData *mime) const;

    // IExplorerView
    void TreeBeginUpdate() override;
    void TreeEndUpdate() override;
    void TreeClear() override;
    TTreeNodeId TreeAddNode(TTreeNodeId parent, const std::u16string &text, std::int64_t data,
                            int imageIndex, int selectedImageIndex) override;
    void TreeExpand(TTreeNodeId node) override;
    TTreeNodeId TreeTopItem() const override;
    TTreeNodeId TreeSelected() const override;
    std::int64_t TreeNodeData(TTreeNodeId node) const override;
    void TreeSelect(TTreeNodeId node) override;
    void ListBeginUpdate() override;
    void ListEndUpdate() override;
    void ListClear() override;
    void ListAddLine(const TExplorerListLine &line) override;
    std::optional<std::int64_t> ListSelectedData() const override;
    std::vector<std::int64_t> ListSelectedDataAll() const override;
    void ListSelectData(std::int64_t data) override;
    void ShowListFilter(const std::u16string &pattern) override;
    void SetStatusText(TStatusPanel panel, const std::u16string &text) override;
    void SetCaption(const std::u16string &caption) override;
    std::u16string Caption() const override;
    void SetBusyCursor(bool busy) override;
    void SetExportEnabled(bool enabled) override;
    void SetWorking(bool working) override;
    void Terminate() override;
    std::optional<std::string> RunOpenDialog() override;
    std::optional<std::string> RunSaveDialog() override;
    std::optional<std::string> RunFolderPicker() override;
    void PresetOpenDialog(const std::string &fileName, const std::string &folder) override;
    void PresetSaveDialog(const std::string &fileName, const std::string &folder) override;
    void PresetFolderPicker(const std::string &selection) override;
    std::u16string InputBox(const std::u16string &title, const std::u16string &prompt,
                            const std::u16string &defaultText) override;
    void ShowErrorMessage(const std::u16string &text) override;
    void ShowInformationMessage(const std::u16string &text) override;
    std::vector<std::string> RunOpenFilesDialog() override;
    bool AskQuestion(const std::u16string &text) override;
    void ShowTextViewer(const std::u16string &caption, const std::string &bytes) override;
    void ShowPhotoViewer(const std::string &bytes, const std::u16string &name,
                         const std::u16string &sizeText) override;
    void AttachPositionStore(const std::string &iniFileName) override;
    void PostToInterfaceThread(std::function<void()> work) override;
    void SetRecentArchives(const std::vector<std::string> &paths) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void BuildMenus();
    void BuildChangeMenu();
    void BuildClient();
    void SavePosition();
    void RestoreSizes();

    std::unique_ptr<TExplorer> FLogic;
    QTreeWidget *FTree = nullptr;
    TIVirtualGrid *FList = nullptr;
    QSplitter *FSplitter = nullptr;
    QLabel *FStatus[3] = {};
    QPushButton *FCancel = nullptr;
    QAction *FNewQVB = nullptr;
    QAction *FOpen = nullptr;
    QAction *FExit = nullptr;
    QAction *FExportFolder = nullptr;
    QMenu *FToolsMenu = nullptr;
    TExplorerTools *FTools = nullptr; ///< a child: filter, find and the other tools
    QAction *FAddFiles = nullptr;
    QAction *FAddFolder = nullptr;
    QAction *FNewFolder = nullptr;
    QAction *FRename = nullptr;
    QAction *FDelete = nullptr;
    QAction *FReload = nullptr;
    QMenu *FRecentMenu = nullptr;
    std::unique_ptr<TRecentArchives> FRecent;
    std::vector<QTreeWidgetItem *> FNodes; ///< a node's id is its index here
    int FTreeUpdates = 0;
    bool FBusy = false;
    std::string FOpenFileName, FOpenFolder, FSaveFileName, FSaveFolder, FPickerSelection;
    std::string FPositionStore;
};

} // namespace qvb
