// The test report window.
#include "app/FTestReportWindow.h"

#include "services/UMultiLang.h"
#include "ui/CSIImageList.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvb {

namespace {

// Translates `text` and converts the UTF-16 result to a QString for the widgets.
QString Tr(std::u16string_view text)
{
    return QString::fromStdU16String(TranslateText(text));
}

} // namespace

TTestReportWindow::TTestReportWindow(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TestReportWindow"));
    // Not modal: other windows keep taking input while the report is open.
    setModal(false);
    FSummary = new QLabel;
    FSummary->setObjectName(QStringLiteral("TestSummary"));
    FSummary->setWordWrap(true);
    FSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FProblems = new QTreeWidget;
    FProblems->setObjectName(QStringLiteral("TestProblems"));
    FProblems->setRootIsDecorated(false);
    FProblems->setColumnCount(2);
    FProblems->setHeaderLabels({Tr(u"Entry"), Tr(u"Problem")});
    // The entry column starts 240 pixels wide; the problem column takes the rest, and its full
    // text is also in the tooltip.
    FProblems->header()->resizeSection(0, 240);
    FProblems->setAccessibleName(Tr(u"Entries that failed"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(Tr(u"Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FSummary);
    layout->addWidget(FProblems, 1);
    layout->addWidget(buttons);
    resize(640, 360);
}

// Can be called again on the same window: the title, summary and rows are all replaced by those of
// the new report.
void TTestReportWindow::ShowReport(const std::string &archiveName, const TArchiveTestReport &report)
{
    setWindowTitle(Tr(u"Test of the archive") + QStringLiteral(" - ") +
                   QString::fromStdString(archiveName));
    FSummary->setText(QString::fromStdU16String(report.Summary()));
    // Drops the rows of an earlier report before the new ones are added.
    FProblems->clear();
    TSIImageList images;
    // Index 0 is the error image and index 1 the key image; each problem picks 1 when it was not
    // tested and 0 when it failed.
    images.SetStandardImages({u"sb_std_error", u"sb_std_key"});
    QList<QTreeWidgetItem *> items;
    for (const TEntryTestProblem &problem : report.problems) {
        auto *item = new QTreeWidgetItem(
            {QString::fromStdU16String(problem.path), QString::fromStdU16String(problem.message)});
        item->setToolTip(1, QString::fromStdU16String(problem.message));
        item->setIcon(0, images.Icon(problem.notTested ? 1 : 0));
        items.append(item);
    }
    // All rows are added in one call.
    FProblems->addTopLevelItems(items);
    // With no problems the list is hidden, leaving only the summary and the Close button.
    FProblems->setVisible(!report.problems.empty());
}

} // namespace qvb
