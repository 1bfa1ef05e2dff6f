// The explorer window's tools over Qt Widgets: the list's filter box and the Find in
// archive window; the logic they drive is TExplorer's (filter, find, show an entry).
#pragma once

#include "app/UDragOut.h"
#include "app/UExplorerCommands.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QMimeData;
class QMenu;
class QSplitter;
class QTimer;

namespace qvb {

class TExplorerWindow;
class TFindWindow;
class TTestReportWindow;
class TPropertiesWindow;
class TPreviewPane;

class TExplorerTools : public QObject, public IExplorerToolsView
{
    Q_OBJECT

public:
    /// Adds the tools to `window` (its list panel and menus); lives as its child.
    explicit TExplorerTools(TExplorerWindow &window);
    ~TExplorerTools() override;

    QLineEdit *FilterBox() const { return FFilter; }
    QAction *FindAction() const { return FFindAction; }
    QAction *ExtractAction() const { return FExtractAction; }
    QAction *TestAction() const { return FTestAction; }
    QAction *PropertiesAction() const { return FPropertiesAction; }
    QAction *PreviewAction() const { return FPreviewAction; }
    TPreviewPane *PreviewPane() const { return FPreview; }
    QMenu *ViewMenu() const { return FViewMenu; }
    /// The last report window and properties window opened (null before).
    TTestReportWindow *TestReportWindow() const;
    TPropertiesWindow *PropertiesWindow() const;
    TExplorerCommands &Commands() { return *FCommands; }
    /// The Find window, created on first use.
    TFindWindow *FindWindow();
    void OpenFindWindow();
    /// Shows `pattern` in the filter box without filtering again.
    void ShowListFilter(const std::u16string &pattern);
    /// Filters the list by the box's text now (the box waits for a pause in typing).
    void ApplyFilter();

    /// The data of a drag of the selected entries: file URLs of complete copies in the
    /// private drag folder. Small selections are extracted at once; larger ones in the
    /// background (null then: they can be dragged once ready).
    QMimeData *PrepareDragData();
    /// The folders a drop offers to make an archive of: local folders only, and only
    /// while no archive is open; empty otherwise.
    std::vector<std::string> DroppableFolders(const QMimeData &data) const;
    TDragOutFolder &DragFolder() { return FDragFolder; }

    // IExplorerToolsView
    void ShowTestReport(const std::string &archiveName,
                        std::shared_ptr<const TArchiveTestReport> report) override;
    void ShowEntryProperties(const TEntryProperties &properties) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartDrag();
    /// The list's row menu: the commands for the selected entries.
    void AddRowMenuItems(QMenu &menu);
    void UpdateActions();
    /// The preview follows the list's selection while the pane is shown.
    void UpdatePreview();

    TExplorerWindow &FWindow;
    QLineEdit *FFilter = nullptr;
    QTimer *FFilterDelay = nullptr;
    QAction *FFindAction = nullptr;
    QAction *FExtractAction = nullptr;
    QAction *FTestAction = nullptr;
    QAction *FPropertiesAction = nullptr;
    QAction *FPreviewAction = nullptr;
    QMenu *FViewMenu = nullptr;
    TPreviewPane *FPreview = nullptr;
    QSplitter *FListPreviewSplitter = nullptr;
    bool FPreviewSized = false;
    TDragOutFolder FDragFolder;
    /// The entries extracted for a drag, and where: a drag of the same ones uses them.
    std::vector<const void *> FDraggedEntries;
    std::vector<std::string> FDraggedPaths;
    // compared only: events may come while the window goes
    QObject *FListViewport = nullptr;
    QObject *FWindowObject = nullptr;
    QPoint FPressPosition;
    bool FPressOnRow = false;
    QPointer<TTestReportWindow> FTestReport;
    QPointer<TPropertiesWindow> FProperties;
    std::unique_ptr<TExplorerCommands> FCommands;
    QPointer<TFindWindow> FFindWindow;
};

} // namespace qvb
