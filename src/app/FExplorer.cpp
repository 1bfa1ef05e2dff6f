// The explorer's main window.
#include "app/FExplorer.h"

#include "app/FExplorerTools.h"
#include "app/UExplorerTexts.h"
#include "base/UText.h"
#include "services/UMultiLang.h"
#include "services/USettings.h"
#include "ui/CIVirtualGrid.h"
#include "ui/CSIImageList.h"
#include "ui/CTreeView97.h"
#include "ui/FPhotoViewer.h"
#include "ui/FTextView.h"
#include "ui/UStdDlgs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace qvb {

namespace {

QString ToQString(const std::u16string &text)
{
    return QString::fromStdU16String(text);
}

std::string ToUtf8(const QString &text)
{
    return text.toStdString();
}

constexpr int kDataRole = Qt::UserRole;

/// A caption of the window in the user's language.
QString Tr(std::u16string_view text)
{
    return ToQString(TranslateText(text));
}

/// The messages the logic shows are complete (their fixed parts translated, names and
/// reasons filled in): marked so that the message dialog does not look them up again.
std::u16string FinalText(const std::u16string &text)
{
    return text.starts_with(u'!') ? text : u"!" + text;
}

} // namespace

TExplorerWindow::TExplorerWindow(const std::string &executablePath, QWidget *parent)
    : QMainWindow(parent)
    , FLogic(std::make_unique<TExplorer>(*this, executablePath))
{
    setWindowTitle(ToQString(std::u16string(kExplorerCaption)));
    QFont font(QStringLiteral("Segoe UI"), 9);
    if (QFontInfo(font).family() != QStringLiteral("Segoe UI"))
        font = QApplication::font(); // the desktop's sans
    setFont(font);
    BuildMenus();
    BuildClient();
    FTools = new TExplorerTools(*this);
    move(275, 97);
    resize(821, 494);
}

TExplorerWindow::~TExplorerWindow()
{
    FLogic.reset(); // cancels and waits for running work before the widgets go
}

void TExplorerWindow::BuildMenus()
{
    TSIImageList images;
    images.SetStandardImages({u"sb_folder_closed", u"sb_folder_open", u"sb_file"});
    FNewQVB = new QAction(images.Icon(eiFile), Tr(u"&Create a New QVB..."), this);
    FOpen = new QAction(images.Icon(eiFolderOpen), Tr(u"&Open..."), this);
    FReload = new QAction(Tr(u"Re&load"), this);
    FExit = new QAction(Tr(u"&Exit"), this);
    FExportFolder = new QAction(Tr(u"&Export folder..."), this);
    FNewQVB->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    FOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    FReload->setShortcut(QKeySequence(Qt::Key_F5));
    FExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    FExportFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(FNewQVB, &QAction::triggered, this, [this] { FLogic->MICreateANewClick(); });
    connect(FOpen, &QAction::triggered, this, [this] { FLogic->MIOpenClick(); });
    connect(FReload, &QAction::triggered, this, [this] { FLogic->Reload(); });
    connect(FExit, &QAction::triggered, this, [this] { FLogic->MIExitClick(); });
    connect(FExportFolder, &QAction::triggered, this, [this] { FLogic->ACExportFolderExecute(); });
    QMenu *file = menuBar()->addMenu(Tr(u"F&ile"));
    file->addAction(FNewQVB);
    file->addAction(FOpen);
    FRecentMenu = file->addMenu(Tr(u"Open &Recent"));
    FRecentMenu->setEnabled(false);
    connect(FRecentMenu, &QMenu::aboutToShow, this, [this] { FLogic->RefreshRecentArchives(); });
    file->addAction(FReload);
    file->addSeparator();
    file->addAction(FExit);
    BuildChangeMenu();
    FToolsMenu = menuBar()->addMenu(Tr(u"&Tools"));
    FToolsMenu->addAction(FExportFolder);

    // the parent folder: Backspace as in file managers, Alt+Up as in their location bars
    for (const QKeySequence &keys :
         {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::ALT | Qt::Key_Up)}) {
        auto *parentFolder = new QShortcut(keys, this);
        connect(parentFolder, &QShortcut::activated, this, [this] { FLogic->GoToParentFolder(); });
    }
    setAcceptDrops(true);
}

void TExplorerWindow::SetRecentArchives(const std::vector<std::string> &paths)
{
    FRecentMenu->clear();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        QAction *open = FRecentMenu->addAction(
            ToQString(RecentArchiveCaption(static_cast<int>(i), Utf8ToUtf16(paths[i]))));
        open->setToolTip(QString::fromStdString(paths[i]));
        connect(open, &QAction::triggered, this,
                [this, i] { FLogic->OpenRecentArchive(static_cast<int>(i)); });
    }
    FRecentMenu->setEnabled(!paths.empty());
}

QString TExplorerWindow::DroppedArchive(const QMimeData *data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QStringLiteral("qvb") || suffix == QStringLiteral("tvh") ? path : QString();
}

std::vector<std::string> TExplorerWindow::DroppedFilesToAdd(const QMimeData *dropped) const
{
    std::vector<std::string> paths;
    if (dropped == nullptr || FLogic->Archive() == nullptr || FBusy)
        return paths;
    for (const QUrl &url : dropped->urls())
        if (url.isLocalFile())
            paths.push_back(ToUtf8(url.toLocalFile()));
    return paths;
}

// One archive file opens it; other files and folders go into the shown folder of the
// open archive.
void TExplorerWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedArchive(event->mimeData()).isEmpty() ||
        !DroppedFilesToAdd(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TExplorerWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (!DroppedArchive(event->mimeData()).isEmpty() ||
        !DroppedFilesToAdd(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TExplorerWindow::dropEvent(QDropEvent *event)
{
    // the work starts from the event loop: the drag source is not held while a question
    // or a message shows
    if (const QString path = DroppedArchive(event->mimeData()); !path.isEmpty()) {
        event->acceptProposedAction();
        QMetaObject::invokeMethod(
            this, [this, file = path.toStdString()] { FLogic->OpenFile(file); },
            Qt::QueuedConnection);
        return;
    }
    std::vector<std::string> paths = DroppedFilesToAdd(event->mimeData());
    if (paths.empty())
        return;
    event->acceptProposedAction();
    QMetaObject::invokeMethod(
        this, [this, paths = std::move(paths)] { FLogic->AddPaths(paths); }, Qt::QueuedConnection);
}

void TExplorerWindow::BuildChangeMenu()
{
    FAddFiles = new QAction(QStringLiteral("&Add files..."), this);
    FAddFolder = new QAction(QStringLiteral("Add &folder..."), this);
    FNewFolder = new QAction(QStringLiteral("&New folder..."), this);
    FRename = new QAction(QStringLiteral("&Rename..."), this);
    FDelete = new QAction(QStringLiteral("&Delete"), this);
    FRename->setShortcut(QKeySequence(Qt::Key_F2));
    FDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    connect(FAddFiles, &QAction::triggered, this, [this] { FLogic->MIAddFilesClick(); });
    connect(FAddFolder, &QAction::triggered, this, [this] { FLogic->MIAddFolderClick(); });
    connect(FNewFolder, &QAction::triggered, this, [this] { FLogic->MINewFolderClick(); });
    connect(FRename, &QAction::triggered, this, [this] { FLogic->MIRenameClick(); });
    connect(FDelete, &QAction::triggered, this, [this] { FLogic->MIDeleteClick(); });
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    for (QAction *action : {FAddFiles, FAddFolder, FNewFolder})
        edit->addAction(action);
    edit->addSeparator();
    edit->addAction(FRename);
    edit->addAction(FDelete);
    setAcceptDrops(true); // files from a file manager, into the shown folder
}

std::vector<std::string> TExplorerWindow::RunOpenFilesDialog()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Add files"));
    std::vector<std::string> paths;
    for (const QString &file : files)
        paths.push_back(ToUtf8(file));
    return paths;
}

bool TExplorerWindow::AskQuestion(const std::u16string &text)
{
    return qvb::AskQuestion(text);
}

void TExplorerWindow::BuildClient()
{
    TSIImageList images;
    images.SetStandardImages({u"sb_folder_closed", u"sb_folder_open", u"sb_file"});

    FTree = new TTreeView97;
    FTree->setObjectName(QStringLiteral("TVTree"));
    FTree->setAccessibleName(Tr(u"Folders"));
    FTree->setHeaderLabel(Tr(u"Folders")); // hidden, but what a screen reader announces
    FTree->setHeaderHidden(true);
    FTree->setIndentation(19);
    FTree->setColumnCount(1);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] {
        if (FTreeUpdates == 0)
            FLogic->TVTreeChange();
    });

    FList = new TIVirtualGrid;
    FList->setObjectName(QStringLiteral("LVList"));
    FList->setAccessibleName(Tr(u"Files"));
    FList->SetImages({QPixmap::fromImage(images.Image(eiFolderClosed)),
                      QPixmap::fromImage(images.Image(eiFolderOpen)),
                      QPixmap::fromImage(images.Image(eiFile))});
    const struct
    {
        const char16_t *caption;
        int width;
        TAlignment alignment;
        TColor color;
    } columns[] = {{u"Name", 300, taLeftJustify, clNone},
                   {u"Actual Size", 90, taRightJustify, RGBColor(250, 250, 250)},
                   {u"Stored Size", 90, taRightJustify, RGBColor(250, 250, 250)},
                   {u"Ratio", 90, taRightJustify, RGBColor(250, 250, 250)}};
    for (const auto &c : columns) {
        TIVGColumn &column = FList->Columns().Add();
        column.SetCaption(c.caption);
        column.SetWidth(c.width);
        column.SetAlignment(c.alignment);
        column.SetColor(c.color);
        column.SetTextColor(clBlack);
    }
    TIVirtualGridModel &model = FList->Model();
    model.HeaderHeight = 21;
    model.RowHeight = 21;
    model.SetOptions(model.Options() & ~itvGridLines);
    model.OnDblClick = [this] { FLogic->LVListDblClick(); };

    FSplitter = new QSplitter(Qt::Horizontal);
    FSplitter->setAccessibleName(Tr(u"Folders and files"));
    FSplitter->addWidget(FTree);
    FSplitter->addWidget(FList);
    FSplitter->setHandleWidth(4);
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({225, 821 - 225 - 4});
    FSplitter->setChildrenCollapsible(false);
    setCentralWidget(FSplitter);

    const int widths[3] = {100, 500, 50};
    for (int i = 0; i < 3; ++i) {
        FStatus[i] = new QLabel;
        FStatus[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        FStatus[i]->setMinimumWidth(widths[i]);
    }
    FStatus[spTotals]->setMinimumWidth(0);
    FStatus[spTotals]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FStatus[spVersion]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FCancel = new QPushButton(Tr(u"Cancel"));
    FCancel->setVisible(false);
    connect(FCancel, &QPushButton::clicked, this, [this] { FLogic->CancelWork(); });
    statusBar()->setAccessibleName(Tr(u"Status bar"));
    statusBar()->addWidget(FStatus[spCount]);
    statusBar()->addWidget(FStatus[spTotals], 1);
    statusBar()->addPermanentWidget(FCancel);
    statusBar()->addPermanentWidget(FStatus[spVersion]);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { FLogic->CancelWork(); });
}

void TExplorerWindow::TreeBeginUpdate()
{
    if (FTreeUpdates++ == 0)
        FTree->setUpdatesEnabled(false);
}

void TExplorerWindow::TreeEndUpdate()
{
    if (--FTreeUpdates == 0)
        FTree->setUpdatesEnabled(true);
}

void TExplorerWindow::TreeClear()
{
    ++FTreeUpdates; // clearing changes the current item: no TVTreeChange for that
    FTree->clear();
    --FTreeUpdates;
    FNodes.clear();
}

TTreeNodeId TExplorerWindow::TreeAddNode(TTreeNodeId parent, const std::u16string &text,
                                         std::int64_t nodeData, int imageIndex,
                                         int selectedImageIndex)
{
    static const TSIImageList images = [] {
        TSIImageList list;
        list.SetStandardImages({u"sb_folder_closed", u"sb_folder_open", u"sb_file"});
        return list;
    }();
    QTreeWidgetItem *item = parent == kNoTreeNode
                                ? new QTreeWidgetItem(FTree)
                                : new QTreeWidgetItem(FNodes.at(static_cast<std::size_t>(parent)));
    item->setText(0, ToQString(text));
    item->setData(0, kDataRole, QVariant::fromValue<qint64>(nodeData));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(images.Image(imageIndex)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(images.Image(selectedImageIndex)), QIcon::Selected);
    item->setIcon(0, icon);
    FNodes.push_back(item);
    return static_cast<TTreeNodeId>(FNodes.size() - 1);
}

void TExplorerWindow::TreeExpand(TTreeNodeId node)
{
    if (node >= 0 && static_cast<std::size_t>(node) < FNodes.size())
        FNodes[static_cast<std::size_t>(node)]->setExpanded(true);
}

TTreeNodeId TExplorerWindow::TreeTopItem() const
{
    return FNodes.empty() ? kNoTreeNode : 0;
}

TTreeNodeId TExplorerWindow::TreeSelected() const
{
    // the current item: the selection itself follows it only after the change signal
    QTreeWidgetItem *current = FTree->currentItem();
    if (current == nullptr)
        return kNoTreeNode;
    for (std::size_t i = 0; i < FNodes.size(); ++i)
        if (FNodes[i] == current)
            return static_cast<TTreeNodeId>(i);
    return kNoTreeNode;
}

std::int64_t TExplorerWindow::TreeNodeData(TTreeNodeId node) const
{
    if (node < 0 || static_cast<std::size_t>(node) >= FNodes.size())
        return -1;
    return FNodes[static_cast<std::size_t>(node)]->data(0, kDataRole).toLongLong();
}

void TExplorerWindow::TreeSelect(TTreeNodeId node)
{
    QTreeWidgetItem *item = node >= 0 && static_cast<std::size_t>(node) < FNodes.size()
                                ? FNodes[static_cast<std::size_t>(node)]
                                : nullptr;
    if (item == FTree->currentItem()) {
        FLogic->TVTreeChange();
        return;
    }
    FTree->setCurrentItem(item); // calls TVTreeChange through currentItemChanged
}

void TExplorerWindow::ListBeginUpdate()
{
    FList->Model().BeginUpdate();
}

void TExplorerWindow::ListEndUpdate()
{
    FList->Model().EndUpdate();
}

void TExplorerWindow::ListClear()
{
    FList->Model().Clear();
}

void TExplorerWindow::ListAddLine(const TExplorerListLine &line)
{
    TIVirtualGridLine &added = FList->Lines().Add();
    for (int i = 0; i < 4; ++i)
        if (!line.cells[i].empty())
            added.SetCellCaption(i, line.cells[i]);
    added.SetCellImageIndex(0, line.imageIndex);
    added.SetCellData(0, line.data);
}

std::optional<std::int64_t> TExplorerWindow::ListSelectedData() const
{
    const TIVirtualGridLine *line = FList->Model().SelectedLine();
    if (line == nullptr)
        return std::nullopt;
    return line->GetCellData(0);
}

std::vector<std::int64_t> TExplorerWindow::ListSelectedDataAll() const
{
    std::vector<std::int64_t> selected;
    for (const TIVirtualGridLine *line = FList->Lines().First(); line != nullptr;
         line = line->NextLine())
        if (line->Selected())
            selected.push_back(line->GetCellData(0));
    return selected;
}

void TExplorerWindow::ListSelectData(std::int64_t lineData)
{
    for (TIVirtualGridLine *line = FList->Lines().First(); line != nullptr; line = line->NextLine())
        if (line->GetCellData(0) == lineData) {
            FList->Model().SetSelectedLine(line);
            FList->Model().MakeLineVisible(*line);
            return;
        }
}

void TExplorerWindow::ShowListFilter(const std::u16string &pattern)
{
    FTools->ShowListFilter(pattern);
}

void TExplorerWindow::SetStatusText(TStatusPanel panel, const std::u16string &text)
{
    FStatus[panel]->setText(ToQString(text));
}

void TExplorerWindow::SetCaption(const std::u16string &caption)
{
    setWindowTitle(ToQString(caption));
}

std::u16string TExplorerWindow::Caption() const
{
    return windowTitle().toStdU16String();
}

void TExplorerWindow::SetBusyCursor(bool busy)
{
    if (busy == FBusy)
        return;
    FBusy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TExplorerWindow::SetExportEnabled(bool enabled)
{
    FExportFolder->setEnabled(enabled);
}

void TExplorerWindow::SetWorking(bool working)
{
    FCancel->setVisible(working);
    FNewQVB->setEnabled(!working);
    FOpen->setEnabled(!working);
    FExportFolder->setEnabled(!working && TreeSelected() != kNoTreeNode);
    for (QAction *action : {FAddFiles, FAddFolder, FNewFolder, FRename, FDelete})
        action->setEnabled(!working);
}

void TExplorerWindow::Terminate()
{
    close();
    QCoreApplication::quit();
}

std::optional<std::string> TExplorerWindow::RunOpenDialog()
{
    QFileDialog dialog(this, QString(), QString::fromStdString(FOpenFolder),
                       ToQString(QtDialogFilter(kOpenDialogFilter)));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!FOpenFileName.empty())
        dialog.selectFile(QString::fromStdString(FOpenFileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    FOpenFileName = ToUtf8(dialog.selectedFiles().front());
    return FOpenFileName;
}

std::optional<std::string> TExplorerWindow::RunSaveDialog()
{
    QFileDialog dialog(this, QString(), QString::fromStdString(FSaveFolder),
                       ToQString(QtDialogFilter(kOpenDialogFilter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(ToQString(std::u16string(kSaveDialogDefaultExtension)));
    if (!FSaveFileName.empty())
        dialog.selectFile(QString::fromStdString(FSaveFileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    FSaveFileName = ToUtf8(dialog.selectedFiles().front());
    return FSaveFileName;
}

std::optional<std::string> TExplorerWindow::RunFolderPicker()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, QString(), QString::fromStdString(FPickerSelection));
    if (folder.isEmpty())
        return std::nullopt;
    FPickerSelection = ToUtf8(folder);
    return FPickerSelection;
}

void TExplorerWindow::PresetOpenDialog(const std::string &fileName, const std::string &folder)
{
    if (!fileName.empty())
        FOpenFileName = fileName;
    if (!folder.empty())
        FOpenFolder = folder;
}

void TExplorerWindow::PresetSaveDialog(const std::string &fileName, const std::string &folder)
{
    if (!fileName.empty())
        FSaveFileName = fileName;
    if (!folder.empty())
        FSaveFolder = folder;
}

void TExplorerWindow::PresetFolderPicker(const std::string &selection)
{
    FPickerSelection = selection;
}

std::u16string TExplorerWindow::InputBox(const std::u16string &title, const std::u16string &prompt,
                                         const std::u16string &defaultText)
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(ToQString(title));
    dialog.setLabelText(ToQString(prompt));
    dialog.setTextValue(ToQString(defaultText));
    dialog.setMinimumWidth(360);
    if (dialog.exec() != QDialog::Accepted)
        return defaultText;
    return dialog.textValue().toStdU16String();
}

void TExplorerWindow::ShowErrorMessage(const std::u16string &text)
{
    qvb::ShowErrorMessage(FinalText(text));
}

void TExplorerWindow::ShowInformationMessage(const std::u16string &text)
{
    qvb::ShowInformationMessage(FinalText(text));
}

void TExplorerWindow::ShowTextViewer(const std::u16string &caption, const std::string &bytes)
{
    ShowTextView(caption, bytes);
}

void TExplorerWindow::ShowPhotoViewer(const std::string &bytes, const std::u16string &name,
                                      const std::u16string &sizeText)
{
    qvb::ShowPhotoViewer(bytes, name, sizeText);
}

void TExplorerWindow::AttachPositionStore(const std::string &iniFileName)
{
    FPositionStore = iniFileName;
    FRecent = std::make_unique<TRecentArchives>(
        [iniFileName](std::u16string_view key) {
            return ReadSettingFrom(iniFileName, u"Recent", key, u"");
        },
        [iniFileName](std::u16string_view key, std::u16string_view value) {
            WriteSettingTo(iniFileName, u"Recent", key, value);
        },
        [](const std::string &path) { return QFileInfo(QString::fromStdString(path)).isFile(); });
    FLogic->AttachRecentArchives(*FRecent);
    // the splitter and columns once the window has its size back and is laid out
    QMetaObject::invokeMethod(
        this, [this] { RestoreSizes(); }, Qt::QueuedConnection);
    const std::optional<TFormPlacement> placement = ReadFormPlacement(iniFileName);
    if (!placement)
        return;
    const TPlacementRect &r = placement->normPos;
    // the position of the frame, the size of the client area, as SavePosition stores them
    if (r.c > r.a && r.d > r.b) {
        move(r.a, r.b);
        resize(r.c - r.a, r.d - r.b);
    }
    if (placement->showCmd == TFormPlacement::kShowMaximized)
        showMaximized();
}

namespace {

constexpr std::u16string_view kPlacementSection = u"FormStorage";
constexpr std::u16string_view kSplitterKey = u"SplitterPosition";
constexpr std::u16string_view kColumnWidthsKey = u"ColumnWidths";
constexpr int kLargestSize = 20000; // pixels: a stored value past this is not ours

/// Whole numbers of a comma-separated setting; none when one of them is not a size.
std::vector<int> SizesOf(const std::u16string &text)
{
    std::vector<int> sizes;
    for (const QString &part : QString::fromStdU16String(text).split(QLatin1Char(','))) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        if (!ok || size <= 0 || size > kLargestSize)
            return {};
        sizes.push_back(size);
    }
    return sizes;
}

} // namespace

void TExplorerWindow::RestoreSizes()
{
    const std::vector<int> splitter =
        SizesOf(ReadSettingFrom(FPositionStore, kPlacementSection, kSplitterKey, u""));
    if (splitter.size() == 1) {
        const int total = std::max(FSplitter->width(), splitter[0] + 100);
        FSplitter->setSizes({splitter[0], total - splitter[0] - FSplitter->handleWidth()});
    }
    const std::vector<int> widths =
        SizesOf(ReadSettingFrom(FPositionStore, kPlacementSection, kColumnWidthsKey, u""));
    if (static_cast<int>(widths.size()) == FList->Columns().Count())
        for (int i = 0; i < FList->Columns().Count(); ++i)
            FList->Columns()[i].SetWidth(widths[static_cast<std::size_t>(i)]);
}

void TExplorerWindow::SavePosition()
{
    if (FPositionStore.empty())
        return;
    const QPoint position = pos();
    const QSize clientSize =
        isMaximized() && normalGeometry().isValid() ? normalGeometry().size() : size();
    TFormPlacement placement;
    placement.showCmd =
        isMaximized() ? TFormPlacement::kShowMaximized : TFormPlacement::kShowNormal;
    placement.normPos = {position.x(), position.y(), position.x() + clientSize.width(),
                         position.y() + clientSize.height()};
    placement.minMaxPos = {-1, -1, -1, -1};
    WriteFormPlacement(FPositionStore, placement);
    WriteSettingTo(FPositionStore, kPlacementSection, kSplitterKey,
                   Utf8ToUtf16(std::to_string(FSplitter->sizes().value(0))));
    std::u16string widths;
    for (int i = 0; i < FList->Columns().Count(); ++i)
        widths += (i > 0 ? u"," : u"") + Utf8ToUtf16(std::to_string(FList->Columns()[i].Width()));
    WriteSettingTo(FPositionStore, kPlacementSection, kColumnWidthsKey, widths);
}

void TExplorerWindow::PostToInterfaceThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void TExplorerWindow::closeEvent(QCloseEvent *event)
{
    if (FLogic->IsWorking()) {
        FLogic->CancelWork();
        FLogic->WaitForWork();
    }
    SavePosition();
    event->accept();
    QCoreApplication::quit();
}

} // namespace qvb
