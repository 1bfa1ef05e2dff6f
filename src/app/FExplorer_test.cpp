// The main window on Qt's offscreen platform, driven with real events.
#include "app/FExplorer.h"
#include "archive/UHelpFile.h"
#include "base/UText.h"
#include "services/UCrashReportPresenter.h"
#include "services/UMultiLang.h"
#include "services/USettings.h"
#include "testsupport/UTestArchives.h"
#include "testsupport/UTestFiles.h"
#include "ui/CBitBtn97.h"
#include "ui/CIVirtualGrid.h"
#include "ui/FCrashReport.h"
#include "ui/FPhotoViewer.h"
#include "ui/FTextView.h"
#include "ui/UStdDlgs.h"

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>
#include <set>

namespace qvb {
namespace {

/// Menus of the bar (and the bar itself) in which two items share a mnemonic.
std::vector<std::string> RepeatedMnemonics(QMenuBar *bar)
{
    // Each menu gets its own set of seen letters, so the same letter in two different menus is
    // allowed; the menu bar's titles are checked as one more group, and submenus inside a menu
    // (one level below the bar) are not visited.
    std::vector<std::string> repeated;
    const auto check = [&](const QList<QAction *> &actions, const QString &where) {
        std::set<QChar> seen;
        for (const QAction *action : actions) {
            const QString text = action->text();
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            // Separators, texts without an ampersand and a text ending in one have no mnemonic;
            // for "F&ile" the letter after the ampersand, 'i', is the mnemonic.
            if (action->isSeparator() || at < 0 || at + 1 >= text.size())
                continue;
            // The letter is lowercased before insert, so "&Open" and "&open" clash; insert's
            // second is false when the letter is already in the set, and that item is reported
            // with the menu's title.
            if (!seen.insert(text.at(at + 1).toLower()).second)
                repeated.push_back(where.toStdString() + ": " + text.toStdString());
        }
    };
    // The titles on the bar are checked first, then the items of each action that carries a menu.
    check(bar->actions(), QStringLiteral("menu bar"));
    for (const QAction *menu : bar->actions())
        if (menu->menu() != nullptr)
            check(menu->menu()->actions(), menu->text());
    return repeated;
}

// Every test gets a new temporary folder holding a fresh demo.qvb and a shown window; tests that
// want other contents rewrite FArchivePath before opening it.
class ExplorerWindow : public ::testing::Test
{
protected:
    ExplorerWindow()
    {
        // The archive holds a docs folder with inner.txt and a deflate-compressed readme.txt of
        // 1536 bytes, so the root lists two lines: the folder and one file.
        WriteDiskFile(FArchivePath, WriteArchive([](TQVBObject &archive) {
                          TQVBDirectory &root = *archive.Root();
                          TQVBDirectory *docs = root.CreateDirectory(u"docs");
                          docs->CreateFile(u"inner.txt")->SetData("inside");
                          TQVBFile *readme = root.CreateFile(u"readme.txt");
                          readme->SetCompressionStyle(csDeflate);
                          readme->SetData(std::string(1536, 'r'));
                      }));
        FWindow.show();
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    }
    ~ExplorerWindow() override
    {
        // Viewers are top-level windows apart from FWindow, so they are closed and deleted here;
        // otherwise they would still be open when the next test starts.
        CloseAllPhotoViewers();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->inherits("qvb::TTextView"))
                delete widget;
        // Runs the deletions queued with deleteLater now, before the fixture's members go away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// Runs `action`, answering the message box it opens; returns the box's text.
    QString MessageBoxTextOf(const std::function<void()> &action)
    {
        // The timer fires every 10 ms, including inside the message box's own modal event loop, so
        // it can read and dismiss the box while `action` is still blocked in it.
        QString text;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&text] {
            // Only the program's message dialog is answered; any other modal widget is left alone.
            if (auto *box = qobject_cast<TStdMessageDlg *>(QApplication::activeModalWidget())) {
                text = QString::fromStdU16String(box->MessageText);
                box->reject();
            }
        });
        answerer.start(10);
        action();
        // a message about an entry comes when its read in the background ends
        for (int wait = 0; wait < 300 && text.isEmpty(); ++wait)
            QTest::qWait(10);
        // Empty when no message box came within the wait, 300 rounds of 10 ms, about 3 seconds.
        return text;
    }

    /// Runs `action`, which opens a modal dialog; returns the dialog's class, the dialog
    /// being cancelled.
    static QString ModalDialogOf(const std::function<void()> &action)
    {
        // Same timer trick as MessageBoxTextOf, but it takes any modal widget and does not wait
        // after `action` returns, so only a dialog opened during `action` is seen.
        QString name;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&name] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                name = QString::fromLatin1(modal->metaObject()->className());
                // Only QDialog subclasses can be rejected; any other modal widget is named but
                // left open.
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
            }
        });
        answerer.start(10);
        action();
        return name;
    }

    void WaitForWork()
    {
        // Returns once the logic is idle or after 500 rounds of 10 ms, about 5 seconds, whichever
        // comes first.
        for (int wait = 0; wait < 500 && FWindow.Logic().IsWorking(); ++wait)
            QTest::qWait(10);
    }

    QPoint LineCenter(int index)
    {
        QApplication::processEvents(); // the grid lays its rows out from the event queue
        // x is the middle of the first column's header and y the middle of the row, so the point
        // lands on the line's name cell.
        TIVirtualGridLine &line = FWindow.List()->Lines().GetLine(index);
        return {FWindow.List()->HeaderRect(0).center().x(),
                FWindow.List()->LineRect(line).center().y()};
    }
    /// What a user's double click sends: a click, then the double click.
    void DoubleClickLine(int index)
    {
        const QPoint point = LineCenter(index);
        // The plain click comes first, as a real double click sends one before the double-click
        // event.
        QTest::mouseClick(FWindow.List()->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(FWindow.List()->viewport(), Qt::LeftButton, {}, point);
    }

    // Members are built in this order: the folder, then the archive path in it, then the window;
    // they are destroyed in reverse, so the window is gone before the folder is removed.
    TTemporaryFolder FFolder{"qvb-window"};
    std::string FArchivePath = FFolder / "demo.qvb";
    TExplorerWindow FWindow{FFolder / "bin/qvbexplorer"};
};

TEST_F(ExplorerWindow, OpensAnArchiveIntoTreeListAndStatusBar)
{
    // The title, tree and list checks below show that FormCreate, given a path, leaves that
    // archive open.
    FWindow.Logic().FormCreate(FArchivePath);
    EXPECT_EQ(FWindow.windowTitle(), QString::fromStdString("Explorer - " + FArchivePath));
    ASSERT_EQ(FWindow.Tree()->topLevelItemCount(), 1);
    QTreeWidgetItem *root = FWindow.Tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("\\"));
    EXPECT_TRUE(root->isExpanded());
    // The tree's indentation and the tree panel's width of 225 are fixed layout values the window
    // must keep.
    EXPECT_EQ(FWindow.Tree()->indentation(), 19);
    EXPECT_EQ(FWindow.Splitter()->sizes().value(0), 225); // the tree's panel
    ASSERT_EQ(FWindow.List()->Lines().Count(), 2);
    EXPECT_EQ(FWindow.List()->Lines().GetLine(0).GetCellCaption(0), u"docs");
    // The second line is readme.txt: 1536 bytes / 1024 = 1.5, shown as "1.5 kB".
    EXPECT_EQ(FWindow.List()->Lines().GetLine(1).GetCellCaption(1), u"1.5 kB");
    // At the root only readme.txt is counted; the docs folder is not, so the count reads one file.
    EXPECT_EQ(FWindow.StatusPanel(spCount)->text(), QStringLiteral("1 Files"));
    EXPECT_TRUE(FWindow.StatusPanel(spVersion)->text().startsWith(QStringLiteral("QVBExplorer v")));
    EXPECT_TRUE(FWindow.ExportAction()->isEnabled());

    // a click on the subfolder in the tree lists it
    QTreeWidgetItem *docs = root->child(0);
    // A click on the tree item, not a call on the logic, must be enough to list the folder.
    QTest::mouseClick(FWindow.Tree()->viewport(), Qt::LeftButton, {},
                      FWindow.Tree()->visualItemRect(docs).center());
    ASSERT_EQ(FWindow.List()->Lines().Count(), 1);
    EXPECT_EQ(FWindow.List()->Lines().GetLine(0).GetCellCaption(0), u"inner.txt");
    EXPECT_EQ(FWindow.StatusPanel(spCount)->text(), QStringLiteral("1 Files"));
}

TEST_F(ExplorerWindow, DoubleClickOpensATextViewerThatOutlivesTheArchive)
{
    FWindow.Logic().OpenFile(FArchivePath);
    DoubleClickLine(1);
    // the entry is read in the background: the viewer opens from the event loop
    TTextView *view = nullptr;
    // The text view is a top-level window, so each round scans all of them, for up to 5 seconds.
    for (int wait = 0; wait < 500 && view == nullptr; ++wait) {
        QTest::qWait(10);
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<TTextView *>(widget))
                view = candidate;
    }
    ASSERT_NE(view, nullptr);
    // When the viewer has appeared the background read must already have ended.
    EXPECT_FALSE(FWindow.Logic().IsWorking());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("readme.txt"));
    EXPECT_EQ(view->Memo()->toPlainText(), QString(1536, QLatin1Char('r')));
    // a double click on the folder line does nothing
    DoubleClickLine(0);
    int views = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        views += qobject_cast<TTextView *>(widget) != nullptr ? 1 : 0;
    EXPECT_EQ(views, 1);

    // another archive replaces this one: the viewer stays
    const std::string other = FFolder / "other.qvb";
    // An archive with nothing in it, so the list must come out empty after the switch.
    WriteDiskFile(other, WriteArchive([](TQVBObject &) {}));
    FWindow.Logic().OpenFile(other);
    // The viewer stays visible though the archive it was read from is no longer the open one.
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(FWindow.List()->Lines().Count(), 0);
}

TEST_F(ExplorerWindow, AFileThatIsNoArchiveShowsTheErrorDialogAndTheWindowGoesOn)
{
    FWindow.Logic().OpenFile(FArchivePath);
    const std::string notes = FFolder / "notes.txt";
    WriteDiskFile(notes, "plain text");
    // Opening the text file happens while the answerer runs, so the error box is read and
    // dismissed.
    const QString text = MessageBoxTextOf([&] { FWindow.Logic().OpenFile(notes); });
    EXPECT_TRUE(text.contains(QString::fromStdString(notes))) << text.toStdString();
    // The failed open leaves no archive shown at all, not the one that was open before it, and the
    // title falls back to the plain program name.
    EXPECT_EQ(FWindow.Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(FWindow.List()->Lines().Count(), 0);
    EXPECT_EQ(FWindow.windowTitle(), QStringLiteral("QVB Explorer"));
    EXPECT_TRUE(FWindow.isVisible());
    // The same window can still open an archive after the failure.
    FWindow.Logic().OpenFile(FArchivePath);
    EXPECT_EQ(FWindow.List()->Lines().Count(), 2);
}

TEST_F(ExplorerWindow, AnUndecodablePictureIsReported)
{
    WriteDiskFile(FArchivePath, WriteArchive([](TQVBObject &archive) {
                      // Contents that cannot be decoded as a picture, under a .png name.
                      archive.Root()->CreateFile(u"broken.png")->SetData("\x89PNG\r\n\x1a\nrest");
                  }));
    FWindow.Logic().OpenFile(FArchivePath);
    const QString text = MessageBoxTextOf([&] { DoubleClickLine(0); });
    EXPECT_TRUE(text.contains(QStringLiteral("broken.png"))) << text.toStdString();
    // The error is reported in a box and no photo viewer is left open.
    EXPECT_TRUE(OpenPhotoViewers().IsEmpty());
}

TEST_F(ExplorerWindow, WorkShowsCancelAndEscapeCancels)
{
    // isVisibleTo checks against the window itself, so the answer does not depend on how the
    // offscreen platform shows windows.
    EXPECT_FALSE(FWindow.CancelButton()->isVisibleTo(&FWindow));
    FWindow.SetWorking(true);
    EXPECT_TRUE(FWindow.CancelButton()->isVisibleTo(&FWindow));
    // While work runs, Open and New are disabled, and SetWorking(false) enables them again.
    EXPECT_FALSE(FWindow.OpenAction()->isEnabled());
    EXPECT_FALSE(FWindow.NewAction()->isEnabled());
    FWindow.SetWorking(false);
    EXPECT_TRUE(FWindow.OpenAction()->isEnabled());
}

TEST_F(ExplorerWindow, PositionIsKeptUnderFormStorage)
{
    const std::string ini = FFolder / "QVBExplorer.ini";
    TFormPlacement placement;
    // The rectangle is left, top, right, bottom: 640 - 40 = 600 wide and 450 - 50 = 400 high,
    // which the window takes as its size.
    placement.normPos = {40, 50, 640, 450};
    WriteFormPlacement(ini, placement);
    FWindow.AttachPositionStore(ini);
    EXPECT_EQ(FWindow.pos(), QPoint(40, 50));
    EXPECT_EQ(FWindow.size(), QSize(600, 400));
    FWindow.move(70, 80);
    // Closing the window writes the placement back into the same ini file.
    FWindow.close();
    const std::optional<TFormPlacement> stored = ReadFormPlacement(ini);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->normPos.a, 70);
    EXPECT_EQ(stored->normPos.b, 80);
    // The new position is stored with the width kept: right - left is still 600.
    EXPECT_EQ(stored->normPos.c - stored->normPos.a, 600);
}

TEST_F(ExplorerWindow, KeysReachTheirCommands)
{
    // Root holds folder a, and a holds folder b and the file in-a.txt.
    WriteDiskFile(FArchivePath, WriteArchive([](TQVBObject &archive) {
                      TQVBDirectory *a = archive.Root()->CreateDirectory(u"a");
                      a->CreateDirectory(u"b");
                      a->CreateFile(u"in-a.txt")->SetData("in a");
                  }));
    FWindow.Logic().OpenFile(FArchivePath);
    // shortcuts reach the active window (a closed dialog leaves none on this platform)
    const auto activate = [this] {
        // A dialog closed by ModalDialogOf leaves no active window on this platform, so the window
        // is made active again before each shortcut.
        QApplication::setActiveWindow(&FWindow);
        return QTest::qWaitForWindowActive(&FWindow);
    };
    // the commands that open a dialog
    for (const auto &[keys, dialog] :
         {std::pair{QKeySequence(Qt::CTRL | Qt::Key_O), "QFileDialog"},
          std::pair{QKeySequence(Qt::CTRL | Qt::Key_N), "QFileDialog"},
          std::pair{QKeySequence(Qt::CTRL | Qt::Key_E), "QFileDialog"}}) {
        ASSERT_TRUE(activate());
        // Each shortcut must open a file dialog, which is cancelled; the key text is streamed to
        // name the failing case.
        EXPECT_EQ(ModalDialogOf([&] { QTest::keySequence(&FWindow, keys); }),
                  QString::fromLatin1(dialog))
            << keys.toString().toStdString();
    }

    // Backspace and Alt+Up go to the parent folder
    QTreeWidgetItem *b = FWindow.Tree()->topLevelItem(0)->child(0)->child(0);
    // b is root → a → b, two levels down.
    FWindow.Tree()->setCurrentItem(b);
    ASSERT_TRUE(activate());
    FWindow.List()->setFocus();
    // Backspace in the list goes from b up to a; Alt+Up in the tree then goes from a up to the
    // root.
    QTest::keyClick(FWindow.List(), Qt::Key_Backspace);
    EXPECT_EQ(FWindow.Tree()->currentItem()->text(0), QStringLiteral("a"));
    QTest::keyClick(FWindow.Tree(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(FWindow.Tree()->currentItem()->text(0), QStringLiteral("\\"));

    // Enter on a line opens the entry
    FWindow.Tree()->setCurrentItem(FWindow.Tree()->topLevelItem(0)->child(0));
    FWindow.List()->setFocus();
    FWindow.List()->Model().SetSelectedLine(&FWindow.List()->Lines().GetLine(1));
    QTest::keyClick(FWindow.List(), Qt::Key_Return);
    // Opening the entry runs in the background, so the test waits for the work to end before
    // counting viewers.
    WaitForWork();
    int views = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        views += qobject_cast<TTextView *>(widget) != nullptr ? 1 : 0;
    EXPECT_EQ(views, 1);

    // F5 shows what the file holds now
    WriteDiskFile(FArchivePath, WriteArchive([](TQVBObject &archive) {
                      archive.Root()->CreateFile(u"fresh.txt")->SetData("new");
                  }));
    ASSERT_TRUE(activate()); // the viewer took the focus
    QTest::keyClick(&FWindow, Qt::Key_F5);
    ASSERT_EQ(FWindow.List()->Lines().Count(), 1);
    EXPECT_EQ(FWindow.List()->Lines().GetLine(0).GetCellCaption(0), u"fresh.txt");

    // Ctrl+Q ends the program
    ASSERT_TRUE(activate());
    // Ctrl+Q closes the window, so it is no longer visible.
    QTest::keySequence(&FWindow, QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(FWindow.isVisible());
}

TEST_F(ExplorerWindow, MnemonicsAreUniqueInEachMenu)
{
    EXPECT_EQ(RepeatedMnemonics(FWindow.menuBar()), std::vector<std::string>());
}

TEST(ExplorerWindowLanguage, EachLanguageSeesTheWindowAndItsMessagesInItsOwnWords)
{
    // Both dictionaries must load: the test goes through English and French.
    ASSERT_EQ(LoadDictionaries(QVB_DICTIONARY_DIR), 2);
    std::vector<std::string> missing;
    // Every text asked for that has no entry in the dictionary of the current language is recorded
    // here and reported at the end.
    SetMissingTranslationHandler([&missing](std::u16string_view text, TLanguageId language) {
        missing.push_back(std::to_string(language) + ": " + Utf16ToUtf8(text));
    });
    TTemporaryFolder folder("qvb-window-language");
    const std::string archive = folder / "one.qvb";
    WriteDiskFile(
        archive, WriteArchive([](TQVBObject &a) { a.Root()->CreateFile(u"a.txt")->SetData("a"); }));
    struct
    {
        TLanguageId language;
        QStringList menus;
        QStringList fileMenu;
        // Expected texts: menu titles, File menu items (an empty string is a separator), Cancel
        // button, file count, tree and list names, status bar name, message box caption, button
        // and ending.
        QString cancel, count, tree, list, status, messageTitle, messageButton, done;
        std::u16string keyPrompt, crashCaption;
        QString crashQuit;
    } const cases[] = {
        {kEnglishLanguage,
         {"F&ile", "&Edit", "&View", "&Tools"},
         {"&Create a New QVB...", "&Open...", "Open &Recent", "Re&load", "", "&Exit"},
         "Cancel",
         "1 Files",
         "Folders",
         "Files",
         "Status bar",
         "Information",
         "OK",
         "Done.",
         u"Enter the key",
         u"Error report",
         "Quit"},
        {kFrenchLanguage,
         {"&Fichier", "&Edition", "&Affichage", "&Outils"},
         {"&Cr\u00E9er une archive QVB...", "&Ouvrir...", "Archives r\u00E9c&entes", "Rec&harger",
          "", "&Quitter"},
         "Annuler",
         "1 fichiers",
         "Dossiers",
         "Fichiers",
         "Barre d'\u00E9tat",
         "Information",
         "Ok",
         "Termin\u00E9.",
         u"Entrez la cl\u00E9",
         u"Rapport d'erreur",
         "Quitter"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        SetThreadTargetLanguage(c.language);
        // Each window is built after its language is set, so its texts are taken in that language.
        TExplorerWindow window(folder / "bin/qvbexplorer");
        window.show();
        window.Logic().OpenFile(archive);
        QStringList menus, fileMenu;
        for (const QAction *menu : window.menuBar()->actions())
            menus << menu->text();
        for (const QAction *item : window.menuBar()->actions().front()->menu()->actions())
            fileMenu << item->text();
        EXPECT_EQ(menus, c.menus);
        EXPECT_EQ(fileMenu, c.fileMenu);
        EXPECT_EQ(window.CancelButton()->text(), c.cancel);
        EXPECT_EQ(window.StatusPanel(spCount)->text(), c.count);
        EXPECT_EQ(window.Tree()->headerItem()->text(0), c.tree);
        EXPECT_EQ(window.Tree()->accessibleName(), c.tree);
        EXPECT_EQ(window.List()->accessibleName(), c.list);
        EXPECT_EQ(window.statusBar()->accessibleName(), c.status);
        EXPECT_FALSE(window.Splitter()->accessibleName().isEmpty());
        EXPECT_EQ(RepeatedMnemonics(window.menuBar()), std::vector<std::string>());

        // a message of the explorer: its caption, button and fixed text in the language
        QString title, button, text;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<TStdMessageDlg *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                // The caption is taken as the button draws it; with several buttons the last one
                // found wins.
                for (const TBitBtn97 *b : box->findChildren<TBitBtn97 *>())
                    button = QString::fromStdU16String(b->DisplayCaption()); // as drawn
                text = QString::fromStdU16String(box->MessageText);
                box->reject();
            }
        });
        answerer.start(10);
        // ShowInformationMessage blocks in the box's event loop until the timer reads and rejects
        // it; the timer is stopped right after so it cannot answer later dialogs.
        window.ShowInformationMessage(TranslateText(kDoneText));
        answerer.stop();
        EXPECT_EQ(title, c.messageTitle);
        EXPECT_EQ(button, c.messageButton);
        // Only the end is compared, as the message can have more text before the fixed words.
        EXPECT_TRUE(text.endsWith(c.done)) << text.toStdString();
        window.close();

        // the key prompt and the crash report window
        EXPECT_EQ(TranslateText(kKeyPrompt), c.keyPrompt);
        // The result is not checked: the call is there so that a missing entry reaches the
        // handler.
        TranslateText(kKeyPromptTitle);
        EXPECT_EQ(TranslateText(kCrashCaption), c.crashCaption);
        // The crash report form, built in the current language, must show its Quit button in it.
        TCrashReportForm crash;
        EXPECT_EQ(crash.QuitButton()->text(), c.crashQuit);
    }
    // The process language, the handler and the dictionaries are restored so later tests see the
    // usual state.
    SetThreadTargetLanguage(kProcessTargetLanguage);
    SetMissingTranslationHandler(nullptr);
    UnloadDictionaries();
    // gtest evaluates the streamed message only on failure, so front() is read only when missing
    // has entries.
    EXPECT_TRUE(missing.empty()) << "no dictionary entry for " << missing.front();
}

TEST_F(ExplorerWindow, DroppingAnArchiveOpensIt)
{
    // Sends a drag-enter and, only if the window accepts it, the drop; the short wait lets the
    // open finish before the result is read.
    const auto dropOn = [this](const QString &path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = FWindow.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&FWindow, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&FWindow, &drop);
        QTest::qWait(20);
        return drop.isAccepted();
    };
    const std::string help = FFolder / "BOOK.TVH";
    WriteDiskFile(help, WriteArchive([](TQVBObject &archive) {
                      archive.Root()->CreateFile(u"page.htm")->SetData("p");
                  }));
    const std::string text = FFolder / "notes.txt";
    WriteDiskFile(text, "not for us");
    // A plain text file is refused at drag-enter, and no archive gets opened.
    EXPECT_FALSE(dropOn(QString::fromStdString(text)));
    EXPECT_EQ(FWindow.Logic().Archive(), nullptr);
    EXPECT_TRUE(dropOn(QString::fromStdString(FArchivePath)));
    EXPECT_EQ(FWindow.Logic().ArchiveFileName(), FArchivePath);
    // A help file with its own extension is taken too, and replaces the archive opened before it.
    EXPECT_TRUE(dropOn(QString::fromStdString(help)));
    EXPECT_EQ(FWindow.Logic().ArchiveFileName(), help);

    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(QString::fromStdString(FArchivePath)),
                 QUrl::fromLocalFile(QString::fromStdString(help))});
    // Two dropped files give no archive: only one path at a time is taken.
    EXPECT_TRUE(TExplorerWindow::DroppedArchive(&two).isEmpty()); // one archive at a time
}

TEST_F(ExplorerWindow, SizeSplitterAndColumnWidthsAreRememberedWithTheOpenRecentList)
{
    const std::string ini = FFolder / "QVBExplorer.ini";
    const std::string second = FFolder / "second.qvb";
    WriteDiskFile(second, WriteArchive([](TQVBObject &) {}));
    {
        TExplorerWindow window(FFolder / "bin/qvbexplorer");
        window.show();
        window.AttachPositionStore(ini);
        window.resize(900, 600);
        QTest::qWait(20);
        // The tree panel is set to 310 and the list gets what is left of the 900 after 4 more
        // pixels are taken off.
        window.Splitter()->setSizes({310, 900 - 310 - 4});
        window.List()->Columns()[0].SetWidth(222);
        window.List()->Columns()[3].SetWidth(61);
        window.Logic().OpenFile(FArchivePath);
        // Opening demo.qvb then second.qvb leaves second.qvb newest on the Open Recent list.
        window.Logic().OpenFile(second);
        window.close();
    }
    TExplorerWindow window(FFolder / "bin/qvbexplorer");
    window.show();
    window.AttachPositionStore(ini);
    QTest::qWait(20);
    EXPECT_EQ(window.size(), QSize(900, 600));
    EXPECT_EQ(window.Splitter()->sizes().value(0), 310);
    EXPECT_EQ(window.List()->Columns()[0].Width(), 222);
    // Column 1 was never resized, so its default of 90 is what comes back.
    EXPECT_EQ(window.List()->Columns()[1].Width(), 90);
    EXPECT_EQ(window.List()->Columns()[3].Width(), 61);

    // Open Recent: newest first, numbered, and each item opens its archive
    QMenu *recent = window.RecentMenu();
    ASSERT_TRUE(recent->isEnabled());
    ASSERT_EQ(recent->actions().size(), 2);
    // The first item, second.qvb, carries the number 1 as its mnemonic.
    EXPECT_TRUE(recent->actions()[0]->text().startsWith(QStringLiteral("&1 ")));
    EXPECT_TRUE(recent->actions()[1]->text().endsWith(QStringLiteral("demo.qvb")));
    // Triggering the older item opens demo.qvb and moves it to the top of the list.
    recent->actions()[1]->trigger();
    EXPECT_EQ(window.Logic().ArchiveFileName(), FArchivePath);
    EXPECT_TRUE(window.RecentMenu()->actions()[0]->text().endsWith(QStringLiteral("demo.qvb")));
    window.close();
}

} // namespace
} // namespace qvb

int main(int argc, char **argv)
{
    // A platform given in the environment is kept; otherwise the tests run offscreen, with no
    // display needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any widget is built; gtest then takes its own flags.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
