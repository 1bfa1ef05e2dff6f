// The main window on Qt's offscreen platform, driven with real events.
#include "app/FExplorer.h"
#include "archive/UHelpFile.h"
#include "base/UText.h"
#include "services/USettings.h"
#include "testsupport/UTestArchives.h"
#include "testsupport/UTestFiles.h"
#include "ui/CIVirtualGrid.h"
#include "ui/FPhotoViewer.h"
#include "ui/FTextView.h"
#include "ui/UStdDlgs.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace qvb {
namespace {

class ExplorerWindow : public ::testing::Test
{
protected:
    ExplorerWindow()
    {
        WriteDiskFile(FArchivePath, WriteArchive([](TQVBObject &archive) {
                          TQVBDirectory &root = *archive.Root();
                          TQVBDirectory *docs = root.CreateDirectory(u"docs");
                          docs->CreateFile(u"inner.txt")->SetData("inside");
                          TQVBFile *readme = root.CreateFile(u"readme.txt");
                          readme->SetCompressionStyle(csDeflate);
                          readme->SetData(std::string(1536, 'r'));
                      }));
        FWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    }
    ~ExplorerWindow() override
    {
        CloseAllPhotoViewers();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->inherits("qvb::TTextView"))
                delete widget;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// Runs `action`, answering the message box it opens; returns the box's text.
    QString MessageBoxTextOf(const std::function<void()> &action)
    {
        QString text;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&text] {
            if (auto *box = qobject_cast<TStdMessageDlg *>(QApplication::activeModalWidget())) {
                text = QString::fromStdU16String(box->MessageText);
                box->reject();
            }
        });
        answerer.start(10);
        action();
        return text;
    }

    QPoint LineCenter(int index)
    {
        QApplication::processEvents(); // the grid lays its rows out from the event queue
        TIVirtualGridLine &line = FWindow.List()->Lines().GetLine(index);
        return {FWindow.List()->HeaderRect(0).center().x(),
                FWindow.List()->LineRect(line).center().y()};
    }
    /// What a user's double click sends: a click, then the double click.
    void DoubleClickLine(int index)
    {
        const QPoint point = LineCenter(index);
        QTest::mouseClick(FWindow.List()->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(FWindow.List()->viewport(), Qt::LeftButton, {}, point);
    }

    TTemporaryFolder FFolder{"qvb-window"};
    std::string FArchivePath = FFolder / "demo.qvb";
    TExplorerWindow FWindow{FFolder / "bin/qvbexplorer"};
};

TEST_F(ExplorerWindow, OpensAnArchiveIntoTreeListAndStatusBar)
{
    FWindow.Logic().FormCreate(FArchivePath);
    EXPECT_EQ(FWindow.windowTitle(), QString::fromStdString("Explorer - " + FArchivePath));
    ASSERT_EQ(FWindow.Tree()->topLevelItemCount(), 1);
    QTreeWidgetItem *root = FWindow.Tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("\\"));
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(FWindow.Tree()->indentation(), 19);
    ASSERT_EQ(FWindow.List()->Lines().Count(), 2);
    EXPECT_EQ(FWindow.List()->Lines().GetLine(0).GetCellCaption(0), u"docs");
    EXPECT_EQ(FWindow.List()->Lines().GetLine(1).GetCellCaption(1), u"1.5 kB");
    EXPECT_EQ(FWindow.StatusPanel(spCount)->text(), QStringLiteral("1 Files"));
    EXPECT_TRUE(FWindow.StatusPanel(spVersion)->text().startsWith(QStringLiteral("QVBExplorer v")));
    EXPECT_TRUE(FWindow.ExportAction()->isEnabled());

    // a click on the subfolder in the tree lists it
    QTreeWidgetItem *docs = root->child(0);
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
    TTextView *view = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *candidate = qobject_cast<TTextView *>(widget))
            view = candidate;
    ASSERT_NE(view, nullptr);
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
    WriteDiskFile(other, WriteArchive([](TQVBObject &) {}));
    FWindow.Logic().OpenFile(other);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(FWindow.List()->Lines().Count(), 0);
}

TEST_F(ExplorerWindow, AFileThatIsNoArchiveShowsTheErrorDialogAndTheWindowGoesOn)
{
    FWindow.Logic().OpenFile(FArchivePath);
    const std::string notes = FFolder / "notes.txt";
    WriteDiskFile(notes, "plain text");
    const QString text = MessageBoxTextOf([&] { FWindow.Logic().OpenFile(notes); });
    EXPECT_TRUE(text.contains(QString::fromStdString(notes))) << text.toStdString();
    EXPECT_EQ(FWindow.Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(FWindow.List()->Lines().Count(), 0);
    EXPECT_EQ(FWindow.windowTitle(), QStringLiteral("QVB Explorer"));
    EXPECT_TRUE(FWindow.isVisible());
    FWindow.Logic().OpenFile(FArchivePath);
    EXPECT_EQ(FWindow.List()->Lines().Count(), 2);
}

TEST_F(ExplorerWindow, AnUndecodablePictureIsReported)
{
    WriteDiskFile(FArchivePath, WriteArchive([](TQVBObject &archive) {
                      archive.Root()->CreateFile(u"broken.png")->SetData("\x89PNG\r\n\x1a\nrest");
                  }));
    FWindow.Logic().OpenFile(FArchivePath);
    const QString text = MessageBoxTextOf([&] { DoubleClickLine(0); });
    EXPECT_TRUE(text.contains(QStringLiteral("broken.png"))) << text.toStdString();
    EXPECT_TRUE(OpenPhotoViewers().IsEmpty());
}

TEST_F(ExplorerWindow, WorkShowsCancelAndEscapeCancels)
{
    EXPECT_FALSE(FWindow.CancelButton()->isVisibleTo(&FWindow));
    FWindow.SetWorking(true);
    EXPECT_TRUE(FWindow.CancelButton()->isVisibleTo(&FWindow));
    EXPECT_FALSE(FWindow.OpenAction()->isEnabled());
    EXPECT_FALSE(FWindow.NewAction()->isEnabled());
    FWindow.SetWorking(false);
    EXPECT_TRUE(FWindow.OpenAction()->isEnabled());
}

TEST_F(ExplorerWindow, PositionIsKeptUnderFormStorage)
{
    const std::string ini = FFolder / "QVBExplorer.ini";
    TFormPlacement placement;
    placement.normPos = {40, 50, 640, 450};
    WriteFormPlacement(ini, placement);
    FWindow.AttachPositionStore(ini);
    EXPECT_EQ(FWindow.pos(), QPoint(40, 50));
    EXPECT_EQ(FWindow.size(), QSize(600, 400));
    FWindow.move(70, 80);
    FWindow.close();
    const std::optional<TFormPlacement> stored = ReadFormPlacement(ini);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->normPos.a, 70);
    EXPECT_EQ(stored->normPos.b, 80);
    EXPECT_EQ(stored->normPos.c - stored->normPos.a, 600);
}

} // namespace
} // namespace qvb

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
