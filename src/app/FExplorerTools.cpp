// The explorer window's filter box and Find window.
#include "app/FExplorerTools.h"

#include "app/FExplorer.h"
#include "app/FFindWindow.h"
#include "app/FPreviewPane.h"
#include "app/FPropertiesWindow.h"
#include "app/FTestReportWindow.h"
#include "app/UExplorerTexts.h"
#include "services/UMultiLang.h"
#include "ui/CIVirtualGrid.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace qvb {

namespace {

QString Tr(std::u16string_view text)
{
    return QString::fromStdU16String(TranslateText(text));
}

/// A pause in typing after which the list is filtered.
constexpr int kFilterDelayMs = 150;

} // namespace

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
    FFilterDelay = new QTimer(this);
    FFilterDelay->setSingleShot(true);
    FFilterDelay->setInterval(kFilterDelayMs);
    connect(FFilterDelay, &QTimer::timeout, this, [this] { ApplyFilter(); });
    connect(FFilter, &QLineEdit::textEdited, FFilterDelay, qOverload<>(&QTimer::start));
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
    listAndPreview->addWidget(window.List());
    FPreview = new TPreviewPane;
    listAndPreview->addWidget(FPreview);
    listAndPreview->setStretchFactor(0, 3);
    listAndPreview->setStretchFactor(1, 2);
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
    model.SetOptions(model.Options() | itvMultiSelect);
    FCommands = std::make_unique<TExplorerCommands>(window.Logic(), window, *this);
    FExtractAction = new QAction(Tr(u"E&xtract selected..."), &window);
    FExtractAction->setObjectName(QStringLiteral("ExtractSelectedAction"));
    FExtractAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    connect(FExtractAction, &QAction::triggered, this, [this] { FCommands->ExtractSelected(); });
    window.ToolsMenu()->addAction(FExtractAction);
    window.addAction(FExtractAction);
    FTestAction = new QAction(Tr(u"&Test archive"), &window);
    FTestAction->setObjectName(QStringLiteral("TestArchiveAction"));
    connect(FTestAction, &QAction::triggered, this, [this] { FCommands->TestArchive(); });
    window.ToolsMenu()->addAction(FTestAction);
    FPropertiesAction = new QAction(Tr(u"&Properties"), &window);
    FPropertiesAction->setObjectName(QStringLiteral("PropertiesAction"));
    FPropertiesAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    FPropertiesAction->setShortcutContext(Qt::WindowShortcut);
    connect(FPropertiesAction, &QAction::triggered, this, [this] { FCommands->ShowProperties(); });
    window.addAction(FPropertiesAction);
    auto *propertiesOnEnter = new QAction(&window); // the keypad's Enter too
    propertiesOnEnter->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Enter));
    connect(propertiesOnEnter, &QAction::triggered, this, [this] { FCommands->ShowProperties(); });
    window.addAction(propertiesOnEnter);
    window.List()->OnRowMenu = [this](QMenu &menu) { AddRowMenuItems(menu); };
    FPreviewAction = new QAction(Tr(u"&Preview pane"), &window);
    FPreviewAction->setObjectName(QStringLiteral("PreviewAction"));
    FPreviewAction->setCheckable(true);
    FPreviewAction->setShortcut(QKeySequence(Qt::Key_F3));
    connect(FPreviewAction, &QAction::toggled, this, [this](bool shown) {
        FPreview->setVisible(shown);
        if (shown && !FPreviewSized) { // the first time: three fifths for the list
            FPreviewSized = true;
            const int width = FListPreviewSplitter->width();
            FListPreviewSplitter->setSizes({width * 3 / 5, width - width * 3 / 5});
        }
        if (shown)
            UpdatePreview();
        else
            FPreview->ShowMessage({});
    });
    FViewMenu = new QMenu(Tr(u"&View"), &window);
    FViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    FViewMenu->addAction(FPreviewAction);
    window.menuBar()->insertMenu(window.ToolsMenu()->menuAction(), FViewMenu);
    window.addAction(FPreviewAction);
    auto previousSelectionHandler = std::move(model.OnSelectionChanged);
    model.OnSelectionChanged = [this, previous = std::move(previousSelectionHandler)] {
        if (previous)
            previous();
        UpdatePreview();
    };
    connect(window.ToolsMenu(), &QMenu::aboutToShow, this, [this] { UpdateActions(); });

    window.Logic().AddArchiveClosingHandler([this] {
        FPreview->AbandonAll(); // no entry of the closing archive is read any more
        FPreview->ShowMessage(Tr(u"Select a file to preview it."));
        if (FFindWindow)
            FFindWindow->ShowResults(nullptr);
    });
}

TExplorerTools::~TExplorerTools() = default;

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

void TExplorerTools::OpenFindWindow()
{
    TFindWindow *findWindow = FindWindow();
    findWindow->show();
    findWindow->raise();
    findWindow->activateWindow();
    findWindow->PatternBox()->setFocus();
    findWindow->PatternBox()->selectAll();
}

void TExplorerTools::UpdateActions()
{
    const bool idle = FWindow.Logic().Archive() != nullptr && !FWindow.Logic().IsWorking();
    const bool picked = !FWindow.Logic().SelectedEntries().IsEmpty();
    FExtractAction->setEnabled(idle && picked);
    FPropertiesAction->setEnabled(idle && picked);
    FTestAction->setEnabled(idle);
}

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
    FProperties = new TPropertiesWindow(properties, &FWindow);
    FProperties->show();
}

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

void TExplorerTools::ShowListFilter(const std::u16string &pattern)
{
    FFilterDelay->stop();
    FFilter->setText(QString::fromStdU16String(pattern));
}

void TExplorerTools::ApplyFilter()
{
    FFilterDelay->stop();
    FWindow.Logic().SetListFilter(FFilter->text().toStdU16String());
}

} // namespace qvb
