// The explorer window's tools on Qt's offscreen platform, driven with real events: the
// filter box, the Find window and its keys.
#include "app/FExplorer.h"
#include "app/FExplorerTools.h"
#include "app/FFindWindow.h"
#include "app/FPreviewPane.h"
#include "app/FPropertiesWindow.h"
#include "app/FTestReportWindow.h"
#include "base/UText.h"
#include "codecs/USha3.h"
#include "testsupport/UTestArchives.h"
#include "testsupport/UTestFiles.h"
#include "ui/CIVirtualGrid.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>

namespace qvb {
namespace {

// Each test writes a fresh archive into its own temporary folder: two root files and docs/img with
// two more. It then shows the window, waits until it is exposed and opens the archive through
// FormCreate.
class ExplorerToolsWindow : public ::testing::Test
{
protected:
    ExplorerToolsWindow()
    {
        WriteDiskFile(FArchivePath, WriteArchive([](TQVBObject &archive) {
                          TQVBDirectory &root = *archive.Root();
                          root.CreateFile(u"readme.txt")->SetData("read me");
                          root.CreateFile(u"logo.png")->SetData("not really a picture");
                          TQVBDirectory *img =
                              root.CreateDirectory(u"docs")->CreateDirectory(u"img");
                          img->CreateFile(u"first.txt")->SetData("1");
                          img->CreateFile(u"Chart.PNG")->SetData("2");
                      }));
        FWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
        FWindow.Logic().FormCreate(FArchivePath);
    }

    // The captions of column 0, in the list's line order.
    std::vector<std::u16string> ListNames()
    {
        std::vector<std::u16string> names;
        for (TIVirtualGridLine *line = FWindow.List()->Lines().First(); line != nullptr;
             line = line->NextLine())
            names.emplace_back(line->GetCellCaption(0));
        return names;
    }

    /// Processes events until `done` holds (at most five seconds).
    static bool WaitFor(const std::function<bool()> &done)
    {
        // Up to 500 rounds of 10 ms each. The final done() is returned, so a condition met in the
        // last round still counts.
        for (int i = 0; i < 500 && !done(); ++i)
            QTest::qWait(10);
        return done();
    }

    // Declared first because FArchivePath and FWindow are built from it, and members are
    // initialised in declaration order.
    TTemporaryFolder FFolder{"qvb-tools-window"};
    std::string FArchivePath = FFolder / "tools.qvb";
    TExplorerWindow FWindow{FFolder / "bin/qvbexplorer"};
};

TEST_F(ExplorerToolsWindow, TypingInTheFilterBoxFiltersTheListAfterAPause)
{
    QLineEdit *box = FWindow.Tools().FilterBox();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(ListNames(), (std::vector<std::u16string>{u"docs", u"readme.txt", u"logo.png"}));
    box->setFocus();
    QTest::keyClicks(box, "*.PNG");
    // Right after the keys, the 150 ms pause has not passed yet, so all three rows remain.
    EXPECT_EQ(FWindow.List()->Lines().Count(), 3); // not at every key
    EXPECT_TRUE(WaitFor([&] { return FWindow.List()->Lines().Count() == 1; }));
    EXPECT_EQ(ListNames(), (std::vector<std::u16string>{u"logo.png"}));
    // The status panel counts only what the filter left.
    EXPECT_EQ(FWindow.StatusPanel(spCount)->text(), QStringLiteral("1 Files"));
    box->clear();
    // Return applies the now empty box without the pause, so all three rows return.
    QTest::keyClick(box, Qt::Key_Return); // at once
    EXPECT_EQ(FWindow.List()->Lines().Count(), 3);
}

TEST_F(ExplorerToolsWindow, CtrlFFindsAcrossFoldersAndChoosingAResultShowsIt)
{
    // The filter hides Chart.PNG from the list, so the Find result must clear the filter to show
    // it.
    FWindow.Tools().FilterBox()->setText(QStringLiteral("readme"));
    FWindow.Tools().ApplyFilter();
    FWindow.activateWindow();
    FWindow.List()->setFocus();
    QTest::keyClick(FWindow.List(), Qt::Key_F, Qt::ControlModifier);
    TFindWindow *find = FWindow.Tools().FindWindow();
    ASSERT_TRUE(find->isVisible());
    // "png" matches logo.png and Chart.PNG, which differ in case, across two folders.
    QTest::keyClicks(find->PatternBox(), "png");
    QTest::keyClick(find->PatternBox(), Qt::Key_Return);
    QTableView *results = find->ResultList();
    ASSERT_TRUE(WaitFor([&] { return results->model()->rowCount() == 2; }));
    EXPECT_EQ(find->SummaryLabel()->text(), QStringLiteral("2 entries found."));
    EXPECT_EQ(results->model()->index(1, 0).data().toString(), QStringLiteral("Chart.PNG"));
    // The second column holds the folder path, with backslashes between the names.
    EXPECT_EQ(results->model()->index(1, 1).data().toString(), QStringLiteral("\\docs\\img"));

    // choosing the second selects its folder in the tree and the entry in the list; the
    // filter that hid it is cleared
    results->setFocus();
    // Selecting a row is enough to show the entry; no Return is needed.
    results->selectRow(1);
    ASSERT_NE(FWindow.Tree()->currentItem(), nullptr);
    EXPECT_EQ(FWindow.Tree()->currentItem()->text(0), QStringLiteral("img"));
    EXPECT_TRUE(FWindow.Tools().FilterBox()->text().isEmpty());
    const TIVirtualGridLine *selected = FWindow.List()->Model().SelectedLine();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->GetCellCaption(0), u"Chart.PNG");

    // no match says so; a new archive empties the results
    find->PatternBox()->setText(QStringLiteral("*.zip"));
    find->StartFind();
    ASSERT_TRUE(WaitFor([&] { return results->model()->rowCount() == 0; }));
    EXPECT_TRUE(WaitFor([&] { return find->SummaryLabel()->text() == "No entry found."; }));
    find->PatternBox()->setText(QStringLiteral("txt"));
    find->StartFind();
    ASSERT_TRUE(WaitFor([&] { return results->model()->rowCount() == 2; }));
    // Reopening closes the current archive, whose closing handler empties the results at once,
    // with no wait.
    FWindow.Logic().OpenFile(FArchivePath);
    EXPECT_EQ(results->model()->rowCount(), 0);
}

TEST_F(ExplorerToolsWindow, CtrlClicksPickSeveralEntriesThatAreExtractedTogether)
{
    // Without this, LineRect and HeaderRect below would not yet give the rows' places.
    QApplication::processEvents(); // the grid lays its rows out from the event queue
    TIVirtualGrid *list = FWindow.List();
    // Clicks at the centre of column 0 on the given line, so the press lands on a row's cell.
    const auto click = [&](int index, Qt::KeyboardModifiers modifiers) {
        TIVirtualGridLine &line = list->Lines().GetLine(index);
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, modifiers,
            QPoint(list->HeaderRect(0).center().x(), list->LineRect(line).center().y()));
    };
    click(0, {});                  // docs
    click(2, Qt::ControlModifier); // logo.png
    const TPickedEntries picked = FWindow.Logic().SelectedEntries();
    ASSERT_EQ(picked.directories.size(), 1U);
    ASSERT_EQ(picked.files.size(), 1U);
    EXPECT_EQ(picked.files[0]->Name(), u"logo.png");

    const std::string out = FFolder / "picked";
    // The call only starts the extraction; it runs as a task while the window stays usable.
    ASSERT_TRUE(FWindow.Tools().Commands().ExtractSelectedTo(out));
    EXPECT_TRUE(FWindow.CancelButton()->isVisibleTo(&FWindow)); // the window stays live
    EXPECT_FALSE(FWindow.OpenAction()->isEnabled());
    // the end is shown in a message box: answer it
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    answerer.start(10);
    ASSERT_TRUE(WaitFor([&] { return !FWindow.Logic().IsWorking(); }));
    EXPECT_EQ(ReadDiskFile(out + "/logo.png"), "not really a picture");
    EXPECT_EQ(ReadDiskFile(out + "/docs/img/Chart.PNG"), "2");
    // readme.txt was not picked and must not be extracted.
    EXPECT_FALSE(std::filesystem::exists(out + "/readme.txt"));
}

TEST_F(ExplorerToolsWindow, TestArchiveShowsTheDamagedEntryAndAltEnterItsProperties)
{
    const std::string path = FFolder / "damaged.qvb";
    std::string bytes = WriteArchive([](TQVBObject &archive) {
        TQVBDirectory &root = *archive.Root();
        root.CreateFile(u"marker")->SetData("MARK");
        TQVBFile *damaged = root.CreateFile(u"damaged.txt");
        damaged->SetCompressionStyle(csFastest);
        damaged->SetData(std::string(6000, 'd'));
        root.CreateFile(u"fine.txt")->SetData("fine");
        const TSHA3_256_Hash hash = Sha3_256("fine", 4);
        root.CreateFile(u"fine.txt.sha3")->SetData(std::string(hash.begin(), hash.end()));
    });
    // One byte, found from the marker's position, is XOR-ed with 0x5A. The test then expects the
    // report to name damaged.txt with a CRC failure.
    const std::size_t at = bytes.find("MARK") + 4 + 12;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    WriteDiskFile(path, bytes);
    FWindow.Logic().OpenFile(path);

    FWindow.Tools().TestAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return FWindow.Tools().TestReportWindow() != nullptr; }));
    TTestReportWindow *report = FWindow.Tools().TestReportWindow();
    EXPECT_TRUE(report->isVisible());
    // All four entries are tested, including the .sha3 file.
    EXPECT_EQ(report->SummaryLabel()->text(), QStringLiteral("1 of 4 entries tested failed."));
    ASSERT_EQ(report->ProblemList()->topLevelItemCount(), 1);
    EXPECT_EQ(report->ProblemList()->topLevelItem(0)->text(0), QStringLiteral("\\damaged.txt"));
    EXPECT_TRUE(report->ProblemList()->topLevelItem(0)->text(1).contains("CRC"));

    // Alt+Enter on a selected file back in the main window: its properties, the digest
    // checked
    report->close();
    QApplication::processEvents();
    // Selects fine.txt, whose sibling fine.txt.sha3 holds the digest its properties check.
    FWindow.List()->Model().SetSelectedIndex(2); // fine.txt
    FWindow.activateWindow();
    FWindow.List()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    // Alt+Return goes through the window-wide shortcut while the list has focus.
    QTest::keyClick(FWindow.List(), Qt::Key_Return, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return FWindow.Tools().PropertiesWindow() != nullptr; }));
    TPropertiesWindow *properties = FWindow.Tools().PropertiesWindow();
    EXPECT_EQ(properties->ValueOf("Name"), QStringLiteral("fine.txt"));
    EXPECT_EQ(properties->ValueOf("Style"), QStringLiteral("Stored"));
    EXPECT_EQ(properties->ValueOf("Enciphered"), QStringLiteral("No"));
    EXPECT_TRUE(properties->ValueOf("SHA3-256").contains("Good: the entry matches it."));
    properties->close();
}

TEST_F(ExplorerToolsWindow, ThePreviewShowsThePictureAndAbandonsWhatTheSelectionLeft)
{
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const std::string path = FFolder / "preview.qvb";
    std::string big;
    // About 300000 lines, so reading big.txt takes long enough for the selection to leave it
    // first.
    for (int i = 0; i < 300000; ++i)
        big += "a long text line " + std::to_string(i) + "\n";
    WriteDiskFile(path, WriteArchive([&](TQVBObject &archive) {
                      TQVBFile *text = archive.Root()->CreateFile(u"big.txt");
                      text->SetCompressionStyle(csFastest);
                      text->SetData(big);
                      archive.Root()->CreateFile(u"red.png")->SetData(png.toStdString());
                      archive.Root()->CreateFile(u"small.txt")->SetData("first\r\nsecond");
                  }));
    FWindow.Logic().OpenFile(path);
    TPreviewPane *pane = FWindow.Tools().PreviewPane();
    // The pane starts hidden.
    EXPECT_FALSE(pane->isVisible());
    FWindow.activateWindow();
    FWindow.List()->setFocus();
    QTest::keyClick(FWindow.List(), Qt::Key_F3); // View, Preview pane
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(FWindow.Tools().PreviewAction()->isChecked());

    // the big text is asked for, then the selection moves on at once: only the picture
    // is shown
    QApplication::processEvents();
    // big.txt is selected and its read is asked for; red.png is selected before it ends.
    FWindow.List()->Model().SetSelectedIndex(0);
    QApplication::processEvents();
    FWindow.List()->Model().SetSelectedIndex(1);
    ASSERT_TRUE(WaitFor([&] { return pane->ShownCount() == 1; }));
    // A further 100 ms shows that the abandoned text never arrives as a second showing.
    QTest::qWait(100);
    EXPECT_EQ(pane->ShownCount(), 1);
    EXPECT_EQ(pane->TitleLabel()->text(), QStringLiteral("red.png"));
    ASSERT_TRUE(pane->PictureLabel()->isVisible());
    const QPixmap shown = pane->PictureLabel()->pixmap();
    ASSERT_FALSE(shown.isNull());
    // The picture is shown no larger than its 64 pixels.
    EXPECT_LE(shown.width(), 64);
    EXPECT_EQ(shown.toImage().pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));

    FWindow.List()->Model().SetSelectedIndex(2);
    ASSERT_TRUE(WaitFor([&] { return pane->ShownCount() == 2; }));
    // The file's CRLF line end is shown as a single newline.
    EXPECT_EQ(pane->TextBox()->toPlainText(), QStringLiteral("first\nsecond"));
    // a new archive: nothing of the old one is read any more
    FWindow.Logic().OpenFile(FArchivePath);
    EXPECT_TRUE(pane->MessageLabel()->isVisible());
}

} // namespace
} // namespace qvb
