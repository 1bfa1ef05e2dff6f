// Changing the archive from the main window on Qt's offscreen platform, with real events:
// a drop from a file manager, Del after the question, F2 and New folder through the input
// box; the list shows the new archive in the same folder.
#include "app/FExplorer.h"
#include "base/UText.h"
#include "testsupport/UTestArchives.h"
#include "testsupport/UTestFiles.h"
#include "ui/CBitBtn97.h"
#include "ui/CIVirtualGrid.h"
#include "ui/UStdDlgs.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QInputDialog>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace qvb {
namespace {

class ExplorerWindowChanges : public ::testing::Test
{
protected:
    ExplorerWindowChanges()
    {
        // The archive is written before the window opens it. This works because the members are
        // initialised in declaration order, folder then path then window, all before this body
        // runs.
        WriteDiskFile(FArchivePath, WriteArchive([](TQVBObject &archive) {
                          TQVBDirectory *docs = archive.Root()->CreateDirectory(u"docs");
                          docs->CreateFile(u"a.txt")->SetData("alpha");
                          docs->CreateFile(u"b.txt")->SetData("beta");
                      }));
        // The window is shown and exposed first, so the key, mouse and drop events and the modal
        // dialogs below act on a real on-screen window.
        FWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
        FWindow.Logic().OpenFile(FArchivePath);
        // With docs selected, the list starts with a.txt and b.txt, which every test relies on.
        FWindow.TreeSelect(1); // docs
    }

    /// Answers each modal dialog that `action` opens with `answer`, then waits for the
    /// work it started.
    void Answering(const std::function<void(QWidget *)> &answer,
                   const std::function<void()> &action)
    {
        // A modal dialog runs its own event loop inside `action`. This timer fires in that loop
        // every 10 ms and answers whatever modal is active. The callback ignores modals it does
        // not recognise.
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&answer] {
            if (QWidget *modal = QApplication::activeModalWidget())
                answer(modal);
        });
        answerer.start(10);
        action();
        WaitForWork();
    }
    void WaitForWork()
    {
        // Polls for up to 20000 ms until the logic reports no work. The final processEvents lets
        // any view updates it posted to the interface thread reach the list.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !FWindow.Logic().IsWorking(); }, 20000));
        QApplication::processEvents();
    }
    static void SayYes(QWidget *modal)
    {
        // Only the message dialog is answered, with its first button.
        if (auto *box = qobject_cast<TStdMessageDlg *>(modal))
            box->Buttons().front()->click(); // "Oui"
    }
    static std::function<void(QWidget *)> Type(const QString &text)
    {
        return [text](QWidget *modal) {
            // Only an input box is answered: it gets `text` and is accepted. Other modals are left
            // open for the next tick.
            if (auto *input = qobject_cast<QInputDialog *>(modal)) {
                input->setTextValue(text);
                input->accept();
            }
        };
    }
    std::vector<std::u16string> Names()
    {
        // Pending events are processed first, so the caption read below reflects the latest list.
        QApplication::processEvents();
        std::vector<std::u16string> names;
        TIVirtualGridLines &lines = FWindow.List()->Lines();
        for (int i = 0; i < lines.Count(); ++i)
            names.emplace_back(lines.GetLine(i).GetCellCaption(0));
        return names;
    }
    void ClickLine(int index)
    {
        QApplication::processEvents();
        TIVirtualGridLine &line = FWindow.List()->Lines().GetLine(index);
        // The x is the middle of column 0's header and the y is the middle of the line's row, so
        // the click lands on that line's first cell and selects it.
        const QPoint point(FWindow.List()->HeaderRect(0).center().x(),
                           FWindow.List()->LineRect(line).center().y());
        QTest::mouseClick(FWindow.List()->viewport(), Qt::LeftButton, {}, point);
    }
    QAction *MenuAction(const QString &text)
    {
        // Matches the full action text, ampersand included. The first match found is returned.
        for (QAction *action : FWindow.findChildren<QAction *>())
            if (action->text() == text)
                return action;
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }

    const TTemporaryFolder FFolder{"qvb-window-changes"};
    const std::string FArchivePath = FFolder.Path() + "/a.qvb";
    TExplorerWindow FWindow{FFolder.Path() + "/bin/qvbexplorer"};
};

TEST_F(ExplorerWindowChanges, DroppedFilesGoIntoTheShownFolder)
{
    WriteDiskFile(FFolder.Path() + "/dropped.txt", "dropped");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(FFolder.Path() + "/dropped.txt"))});
    const QPoint at = FWindow.List()->geometry().center();
    // A .txt file is not an archive, so the window takes this drop as files to add to the shown
    // folder.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&FWindow, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&FWindow, &drop);
    EXPECT_TRUE(drop.isAccepted());
    QApplication::processEvents(); // the drop's work starts after the drop has ended
    WaitForWork();
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a.txt", u"b.txt", u"dropped.txt"}));
    // Archive paths use backslashes and start at the root.
    EXPECT_EQ(FWindow.Logic().Archive()->GetFile(u"\\docs\\dropped.txt")->GetData(), "dropped");
}

TEST_F(ExplorerWindowChanges, DelAsksThenDeletes)
{
    ClickLine(0);
    // Del asks its question first. SayYes confirms it, so a.txt goes.
    Answering(&SayYes, [this] { QTest::keyClick(FWindow.List(), Qt::Key_Delete); });
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"b.txt"}));
    EXPECT_EQ(FWindow.TreeNodeData(FWindow.TreeSelected()), 1); // still docs
}

TEST_F(ExplorerWindowChanges, F2RenamesAndNewFolderMakesOne)
{
    ClickLine(1);
    // F2 opens the input box on the selected b.txt, and the typed name replaces it.
    Answering(Type(QStringLiteral("c.txt")),
              [this] { QTest::keyClick(FWindow.List(), Qt::Key_F2); });
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a.txt", u"c.txt"}));
    // The rename keeps the file's contents.
    EXPECT_EQ(FWindow.Logic().Archive()->GetFile(u"\\docs\\c.txt")->GetData(), "beta");

    QAction *newFolder = MenuAction(QStringLiteral("&New folder..."));
    ASSERT_NE(newFolder, nullptr);
    Answering(Type(QStringLiteral("made")), [newFolder] { newFolder->trigger(); });
    // The new folder is listed ahead of the files.
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"made", u"a.txt", u"c.txt"}));
}

} // namespace
} // namespace qvb

int main(int argc, char **argv)
{
    // Offscreen is only the default, and it must be set before QApplication is built to take
    // effect.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
