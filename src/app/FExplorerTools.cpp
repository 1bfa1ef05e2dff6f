// The explorer window's filter box and Find window.
#include "app/FExplorerTools.h"

#include "app/FExplorer.h"
#include "app/FFindWindow.h"
#include "app/FPreviewPane.h"
#include "app/FPropertiesWindow.h"
#include "app/FTestReportWindow.h"
#include "app/UExplorerJobs.h"
#include "app/UExplorerTexts.h"
#include "base/UText.h"
#include "services/UMultiLang.h"
#include "ui/CIVirtualGrid.h"
#include "ui/UStdDlgs.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace qvb {

namespace {

// Runs a UI text through TranslateText and wraps the UTF-16 result in a QString, so every caption,
// placeholder and message below goes through the same translation step.
QString Tr(std::u16string_view text)
{
    return QString::fromStdU16String(TranslateText(text));
}

/// Selections up to this size are extracted for a drag at once; larger ones in the
/// background, to be dragged once ready.
constexpr std::int64_t kQuickDragBytes = 32 << 20;

// Sums the sizes of the picked files plus every file under the picked folders. Folders are walked
// with an explicit stack: the last one is popped, its files are added and its subfolders are
// pushed. Example: a picked 10-byte file and a picked folder holding a 5-byte file and a subfolder
// with a 7-byte file give 22.
std::int64_t PickedBytes(const TPickedEntries &picked)
{
    std::int64_t bytes = 0;
    std::vector<const TQVBDirectory *> folders(picked.directories.begin(),
                                               picked.directories.end());
    // A negative ActualSize is clamped to 0, so it can never lower the total.
    for (const TQVBFile *file : picked.files)
        bytes += std::max<std::int64_t>(file->ActualSize(), 0);
    while (!folders.empty()) {
        const TQVBDirectory *folder = folders.back();
        folders.pop_back();
        for (std::int32_t i = 0; i < folder->FileCount(); ++i)
            bytes += std::max<std::int64_t>(folder->GetFiles(i)->ActualSize(), 0);
        for (std::int32_t i = 0; i < folder->DirectoryCount(); ++i)
            folders.push_back(folder->GetDirectories(i));
    }
    return bytes;
}

// Identifies a selection by its entry pointers, folders first and then files, in the order
// SelectedEntries lists them. The same entries listed in another order make a different key, and
// so they are extracted again.
std::vector<const void *> KeyOf(const TPickedEntries &picked)
{
    std::vector<const void *> key(picked.directories.begin(), picked.directories.end());
    key.insert(key.end(), picked.files.begin(), picked.files.end());
    return key;
}

// Builds a new QMimeData with one file URL per path. StartDrag hands it to QDrag::setMimeData,
// which takes ownership of it.
QMimeData *UrlData(const std::vector<std::string> &paths)
{
    QList<QUrl> urls;
    for (const std::string &path : paths)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

/// A pause in typing after which the list is filtered.
constexpr int kFilterDelayMs = 150;

} // namespace

// Builds the tools into the window. The list is moved into a panel under the filter box, and a
// hidden preview pane goes beside the list. The Find, Extract, Test, Properties and Preview
// actions are created, the list's selection handler is chained, and event filters are installed
// for dragging out and for dropping folders. The window is the QObject parent, so the window
// deletes this object.
TExplorerTools::TExplorerTools(TExplorerWindow &window)
    : QObject(&window)
    , FWindow(window)
{
    // the list panel: the filter box above the list
    FFilter = new QLineEdit;
    FFilter->setObjectName(QStringLiteral("ListFilter"));
    FFilter->setPlaceholderText(Tr(u"Filter this folder: part of a name or masks (*.png)"));
    FFilter->setAccessibleName(Tr(u"Filter this folder"));
    FFilter->setClearButtonEnabled(true);
    // A single-shot timer that textEdited restarts at each key. The list is filtered only once 150
    // ms pass with no typing. textEdited fires for user edits only, not for setText, so
    // ShowListFilter never starts it.
    FFilterDelay = new QTimer(this);
    FFilterDelay->setSingleShot(true);
    FFilterDelay->setInterval(kFilterDelayMs);
    connect(FFilterDelay, &QTimer::timeout, this, [this] { ApplyFilter(); });
    connect(FFilter, &QLineEdit::textEdited, FFilterDelay, qOverload<>(&QTimer::start));
    // Return filters at once; ApplyFilter also stops the pending timer so the same text is not
    // applied twice.
    connect(FFilter, &QLineEdit::returnPressed, this, [this] { ApplyFilter(); });

    QSplitter *splitter = window.Splitter();
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("ListPanel"));
    const int listIndex = splitter->indexOf(window.List());
    const QList<int> sizes = splitter->sizes();
    splitter->replaceWidget(listIndex, panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(FFilter);
    // the list, and beside it the preview pane (hidden until asked for)
    auto *listAndPreview = FListPreviewSplitter = new QSplitter(Qt::Horizontal);
    listAndPreview->setObjectName(QStringLiteral("ListPreviewSplitter"));
    // Adding the list to the inner splitter reparents it there, below the filter box.
    listAndPreview->addWidget(window.List());
    FPreview = new TPreviewPane;
    listAndPreview->addWidget(FPreview);
    // When the panel is resized, the list gains or loses space against the preview at 3 to 2.
    listAndPreview->setStretchFactor(0, 3);
    listAndPreview->setStretchFactor(1, 2);
    // Neither side can be dragged down to zero width.
    listAndPreview->setChildrenCollapsible(false);
    FPreview->setVisible(false);
    layout->addWidget(listAndPreview, 1);
    splitter->setSizes(sizes);

    FFindAction = new QAction(Tr(u"&Find in archive..."), &window);
    FFindAction->setObjectName(QStringLiteral("FindAction"));
    FFindAction->setShortcut(QKeySequence::Find);
    FFindAction->setShortcutContext(Qt::WindowShortcut);
    connect(FFindAction, &QAction::triggered, this, [this] { OpenFindWindow(); });
    window.ToolsMenu()->addAction(FFindAction);
    window.addAction(FFindAction);

    // the list picks several entries for the commands on entries
    TIVirtualGridModel &model = window.List()->Model();
    // Multi-select is OR-ed into the grid's options, so the other options it already had stay set.
    model.SetOptions(model.Options() | itvMultiSelect);
    // The commands get the explorer logic, the window and this object. This object serves as their
    // IExplorerToolsView, through which ShowTestReport and ShowEntryProperties are called back.
    FCommands = std::make_unique<TExplorerCommands>(window.Logic(), window, *this);
    FExtractAction = new QAction(Tr(u"E&xtract selected..."), &window);
    FExtractAction->setObjectName(QStringLiteral("ExtractSelectedAction"));
    FExtractAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    connect(FExtractAction, &QAction::triggered, this, [this] { FCommands->ExtractSelected(); });
    window.ToolsMenu()->addAction(FExtractAction);
    window.addAction(FExtractAction);
    // Test archive needs no selection and has no shortcut; it is reached only from the Tools menu.
    FTestAction = new QAction(Tr(u"&Test archive"), &window);
    FTestAction->setObjectName(QStringLiteral("TestArchiveAction"));
    connect(FTestAction, &QAction::triggered, this, [this] { FCommands->TestArchive(); });
    window.ToolsMenu()->addAction(FTestAction);
    FPropertiesAction = new QAction(Tr(u"&Properties"), &window);
    FPropertiesAction->setObjectName(QStringLiteral("PropertiesAction"));
    FPropertiesAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    FPropertiesAction->setShortcutContext(Qt::WindowShortcut);
    connect(FPropertiesAction, &QAction::triggered, this, [this] { FCommands->ShowProperties(); });
    // Properties is not put in the Tools menu: it is reached by Alt+Return, Alt+Enter and the row
    // menu.
    window.addAction(FPropertiesAction);
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut.
    auto *propertiesOnEnter = new QAction(&window); // the keypad's Enter too
    propertiesOnEnter->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Enter));
    connect(propertiesOnEnter, &QAction::triggered, this, [this] { FCommands->ShowProperties(); });
    window.addAction(propertiesOnEnter);
    window.List()->OnRowMenu = [this](QMenu &menu) { AddRowMenuItems(menu); };
    FPreviewAction = new QAction(Tr(u"&Preview pane"), &window);
    FPreviewAction->setObjectName(QStringLiteral("PreviewAction"));
    // Checkable, so toggled passes whether the pane is now to be shown.
    FPreviewAction->setCheckable(true);
    FPreviewAction->setShortcut(QKeySequence(Qt::Key_F3));
    connect(FPreviewAction, &QAction::toggled, this, [this](bool shown) {
        FPreview->setVisible(shown);
        // Only on the first showing is the width split. Example: width 500 gives 300 for the list
        // and 200 for the preview; width 501 gives 300 and 201, since 1503 / 5 truncates to 300.
        // Later showings keep whatever widths the user left.
        if (shown && !FPreviewSized) { // the first time: three fifths for the list
            FPreviewSized = true;
            const int width = FListPreviewSplitter->width();
            FListPreviewSplitter->setSizes({width * 3 / 5, width - width * 3 / 5});
        }
        // Hiding blanks the pane with an empty message. Showing it loads the current selection,
        // since nothing was updated while it was hidden.
        if (shown)
            UpdatePreview();
        else
            FPreview->ShowMessage({});
    });
    FViewMenu = new QMenu(Tr(u"&View"), &window);
    FViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    FViewMenu->addAction(FPreviewAction);
    // Inserted before the Tools menu's own action, so View appears just left of Tools in the menu
    // bar.
    window.menuBar()->insertMenu(window.ToolsMenu()->menuAction(), FViewMenu);
    window.addAction(FPreviewAction);
    // The grid's existing selection handler is moved into the new one and called first, so
    // whatever the window had hooked keeps working, and the preview follows after it.
    auto previousSelectionHandler = std::move(model.OnSelectionChanged);
    model.OnSelectionChanged = [this, previous = std::move(previousSelectionHandler)] {
        if (previous)
            previous();
        UpdatePreview();
    };
    // The enabled states are refreshed each time the Tools menu opens, rather than tracked at
    // every change.
    connect(window.ToolsMenu(), &QMenu::aboutToShow, this, [this] { UpdateActions(); });

    // drag out of the list; folders dropped on an empty window
    FListViewport = window.List()->viewport();
    FListViewport->installEventFilter(this);
    // Without this, the window gets no DragEnter or Drop events for eventFilter to see.
    window.setAcceptDrops(true);
    FWindowObject = &window;
    FWindowObject->installEventFilter(this);

    // Once the archive closes, the cached drag files are forgotten, since the key holds pointers
    // to the closing archive's entries. The preview stops every read and shows its prompt, and an
    // open Find window is emptied.
    window.Logic().AddArchiveClosingHandler([this] {
        FDraggedEntries.clear();
        FDraggedPaths.clear();
        FPreview->AbandonAll(); // no entry of the closing archive is read any more
        FPreview->ShowMessage(Tr(u"Select a file to preview it."));
        if (FFindWindow)
            FFindWindow->ShowResults(nullptr);
    });
}

TExplorerTools::~TExplorerTools() = default;

// The Find window is made on first use with the window as its parent. Its search callback runs
// FindInArchive and returns that call's result to the window. The results arrive through a
// QPointer, so if the Find window has been deleted by then, they are dropped. FFindWindow is also
// a QPointer, so a deleted window is made afresh on the next call.
TFindWindow *TExplorerTools::FindWindow()
{
    if (!FFindWindow) {
        FFindWindow = new TFindWindow(
            [this](const std::u16string &pattern) {
                QPointer<TFindWindow> findWindow = FFindWindow;
                return FWindow.Logic().FindInArchive(
                    pattern, [findWindow](std::shared_ptr<const TFindResults> results) {
                        if (findWindow)
                            findWindow->ShowResults(std::move(results));
                    });
            },
            [this](const TFoundEntry &entry) { FWindow.Logic().ShowFoundEntry(entry); }, &FWindow);
    }
    return FFindWindow;
}

// The Find window is shown, raised and activated. Its pattern box is focused with all its text
// selected, so typing replaces the last pattern.
void TExplorerTools::OpenFindWindow()
{
    TFindWindow *findWindow = FindWindow();
    findWindow->show();
    findWindow->raise();
    findWindow->activateWindow();
    findWindow->PatternBox()->setFocus();
    findWindow->PatternBox()->selectAll();
}

// Idle means an archive is open and no task runs. Extract and Properties also need a selection;
// Test needs only idle. Example: with an archive open but a task running, all three are disabled.
void TExplorerTools::UpdateActions()
{
    const bool idle = FWindow.Logic().Archive() != nullptr && !FWindow.Logic().IsWorking();
    const bool picked = !FWindow.Logic().SelectedEntries().IsEmpty();
    FExtractAction->setEnabled(idle && picked);
    FPropertiesAction->setEnabled(idle && picked);
    FTestAction->setEnabled(idle);
}

// The row menu does not pass through the Tools menu's aboutToShow, so the states are refreshed
// here. With nothing selected, nothing is added.
void TExplorerTools::AddRowMenuItems(QMenu &menu)
{
    UpdateActions();
    if (FWindow.Logic().SelectedEntries().IsEmpty())
        return;
    menu.addAction(FExtractAction);
    menu.addAction(FPropertiesAction);
}

TTestReportWindow *TExplorerTools::TestReportWindow() const
{
    return FTestReport;
}

TPropertiesWindow *TExplorerTools::PropertiesWindow() const
{
    return FProperties;
}

// One report window is reused, made on the first report or again after it has been deleted.
// `report` is dereferenced, so it must not be null.
void TExplorerTools::ShowTestReport(const std::string &archiveName,
                                    std::shared_ptr<const TArchiveTestReport> report)
{
    if (!FTestReport)
        FTestReport = new TTestReportWindow(&FWindow);
    FTestReport->ShowReport(archiveName, *report);
    FTestReport->show();
    FTestReport->raise();
    FTestReport->activateWindow();
}

void TExplorerTools::ShowEntryProperties(const TEntryProperties &properties)
{
    // Each call opens a new properties window; FProperties points at the latest, and earlier ones
    // stay open.
    FProperties = new TPropertiesWindow(properties, &FWindow);
    FProperties->show();
}

// Returns null when no archive is open or nothing is selected. The same selection with files
// already prepared is reused. Otherwise, while a task runs, it returns null. A small selection is
// extracted here and returned at once. A larger one starts a background task and returns null for
// now.
QMimeData *TExplorerTools::PrepareDragData()
{
    TExplorer &logic = FWindow.Logic();
    const TPickedEntries picked = logic.SelectedEntries();
    if (logic.Archive() == nullptr || picked.IsEmpty())
        return nullptr;
    const std::vector<const void *> key = KeyOf(picked);
    // A matching key counts only with paths present; FDraggedPaths is set together with the key.
    if (key == FDraggedEntries && !FDraggedPaths.empty())
        return UrlData(FDraggedPaths);
    // This is checked after the reuse test, so files prepared earlier can still be dragged while
    // another task runs.
    if (logic.IsWorking())
        return nullptr;
    // The limit is 32 << 20 = 33,554,432 bytes; a selection of exactly that size is still
    // extracted here.
    if (PickedBytes(picked) <= kQuickDragBytes) {
        // A failed extraction is reported and starts no drag. The previous cache is left as it
        // was.
        try {
            FDraggedPaths = FDragFolder.Extract(picked);
        } catch (...) {
            logic.ShowTaskError(TranslateText(u"Cannot drag the entries"),
                                std::current_exception());
            return nullptr;
        }
        // The key is recorded only after the extraction succeeded.
        FDraggedEntries = key;
        return UrlData(FDraggedPaths);
    }
    // Shared, so the worker fills the same vector that the completion handler then copies. Both
    // lambdas capture it by value.
    auto paths = std::make_shared<std::vector<std::string>>();
    logic.StartTask(
        [this, picked, paths](const std::atomic<bool> &cancel,
                              const std::function<void(std::u16string)> &status) {
            *paths = FDragFolder.Extract(picked, [&](const TQVBFile &file) {
                // Checked before each file, so a cancel stops the extraction at the next file by
                // throwing.
                if (cancel)
                    throw EWorkCancelled();
                status(FormatTranslated(u"Preparing the drag: %s", {file.Name()}));
            });
        },
        [this, key, paths](const std::exception_ptr &error, bool cancelled) {
            // A cancelled or failed task caches nothing; a failure is shown to the user.
            if (cancelled)
                return;
            if (error) {
                FWindow.Logic().ShowTaskError(TranslateText(u"Cannot drag the entries"), error);
                return;
            }
            // Only now is the cache filled. This press started no drag, so the status bar asks the
            // user to drag again, which then takes the reuse path.
            FDraggedEntries = key;
            FDraggedPaths = *paths;
            FWindow.SetStatusText(spTotals,
                                  TranslateText(u"The entries are ready: drag them again."));
        });
    return nullptr;
}

// Starts a copy-only drag from the list, blocking in exec until it ends. A null result from
// PrepareDragData starts nothing.
void TExplorerTools::StartDrag()
{
    QMimeData *data = PrepareDragData();
    if (data == nullptr)
        return;
    auto *drag = new QDrag(FWindow.List());
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// Empty while an archive is open, while a task runs, or when the data has no URLs. A single URL
// that is not a local existing folder empties the whole result, so a drop mixing a folder and a
// file is refused.
std::vector<std::string> TExplorerTools::DroppableFolders(const QMimeData &data) const
{
    std::vector<std::string> folders;
    if (FWindow.Logic().Archive() != nullptr || FWindow.Logic().IsWorking() || !data.hasUrls())
        return folders;
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir())
            return {};
        folders.push_back(url.toLocalFile().toStdString());
    }
    return folders;
}

// On the viewport: a press records where it was and whether it was a left press on a row. A move
// with the left button still held, and at least startDragDistance away in Manhattan length, starts
// one drag. Example: with a distance of 10, a press at (10,10) and a move to (16,15) gives 6 + 5 =
// 11 and starts it. A release forgets the press.
bool TExplorerTools::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FListViewport) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            FPressPosition = mouse->position().toPoint();
            FPressOnRow = mouse->button() == Qt::LeftButton &&
                          FWindow.List()->CellAt(FPressPosition).Row >= 0;
        } else if (event->type() == QEvent::MouseMove) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (FPressOnRow && (mouse->buttons() & Qt::LeftButton) &&
                (mouse->position().toPoint() - FPressPosition).manhattanLength() >=
                    QApplication::startDragDistance()) {
                // Cleared before StartDrag, because exec runs its own event loop, and moves
                // arriving during it must not start a second drag.
                FPressOnRow = false;
                StartDrag();
                // The move that started the drag is consumed, so the grid does not also handle it.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            FPressOnRow = false;
        }
        // Every other viewport event is passed on unchanged.
        return false;
    }
    // DragEnter must be accepted for Qt to deliver the Drop, so both events recompute the folders.
    if (watched == FWindowObject &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
        auto *drop = static_cast<QDropEvent *>(event);
        const std::vector<std::string> folders = DroppableFolders(*drop->mimeData());
        if (folders.empty())
            return false; // not ours: the window's own drop handling decides
        drop->acceptProposedAction();
        if (event->type() == QEvent::Drop) {
            std::u16string names;
            // Each name is prefixed with a newline, so every folder sits on its own line under the
            // question.
            for (const std::string &folder : folders)
                names += u"\n" + Utf8ToUtf16(folder);
            if (AskQuestion(
                    FormatTranslated(u"Create a new archive from these folders?%s", {names})))
                FWindow.Logic().CreateFromFolders(folders);
        }
        // An offer of folders is consumed here, whether or not the user agreed.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Nothing happens while the pane is hidden. Exactly one file and no folder shows that file, unless
// the pane holds it already. Otherwise a message is shown: a prompt for none, the folder's name
// for one lone folder, or a count. Example: two files and one folder show "3 entries selected."
void TExplorerTools::UpdatePreview()
{
    if (!FPreview->isVisible())
        return;
    const TPickedEntries picked = FWindow.Logic().SelectedEntries();
    if (picked.files.size() == 1 && picked.directories.empty()) {
        if (FPreview->Entry() == picked.files.front())
            return; // shown already, or being read
        FPreview->ShowEntry(*picked.files.front(), IsHelpPageEntry(FWindow.Caption(), u".htm"));
        return;
    }
    if (picked.IsEmpty())
        FPreview->ShowMessage(Tr(u"Select a file to preview it."));
    else if (picked.files.empty() && picked.directories.size() == 1)
        FPreview->ShowMessage(QString::fromStdU16String(picked.directories.front()->Name()));
    else
        FPreview->ShowMessage(QString::fromStdU16String(FormatTranslated(
            u"%d entries selected.",
            {static_cast<long long>(picked.files.size() + picked.directories.size())})));
}

// The pending timer is stopped, so text typed earlier is not applied over `pattern`. setText emits
// no textEdited, so no new filtering starts.
void TExplorerTools::ShowListFilter(const std::u16string &pattern)
{
    FFilterDelay->stop();
    FFilter->setText(QString::fromStdU16String(pattern));
}

// Stopping the timer keeps a pending timeout from applying the same text a second time.
void TExplorerTools::ApplyFilter()
{
    FFilterDelay->stop();
    FWindow.Logic().SetListFilter(FFilter->text().toStdU16String());
}

} // namespace qvb
