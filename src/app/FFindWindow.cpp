// The Find in archive window over a table model of the results.
#include "app/FFindWindow.h"

#include "app/UExplorerTexts.h"
#include "services/UMultiLang.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace qvb {

namespace {

// Texts go through the dictionary of the current language at the time of the call.
QString Tr(std::u16string_view text)
{
    return QString::fromStdU16String(TranslateText(text));
}

} // namespace

/// The results as rows: name, folder, actual and stored size. Texts are made when a row
/// is shown, so a million results cost nothing until they are scrolled to.
class TFoundEntriesModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The reset brackets the swap so the view drops its rows and selection before the old results
    // are released.
    void SetResults(std::shared_ptr<const TFindResults> results)
    {
        beginResetModel();
        FResults = std::move(results);
        endResetModel();
    }
    const TFindResults *Results() const { return FResults.get(); }

    int rowCount(const QModelIndex &parent) const override
    {
        // The table is flat: no index has children, and without results there are no rows.
        return parent.isValid() || !FResults ? 0 : static_cast<int>(FResults->entries.size());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // An index past the end yields nothing instead of reading outside the entries.
        if (!FResults || !index.isValid() || index.row() >= rowCount({}))
            return {};
        const TFoundEntry &entry = FResults->entries[static_cast<std::size_t>(index.row())];
        // Both size columns, 2 and 3, are right-aligned so their numbers line up.
        if (role == Qt::TextAlignmentRole && index.column() >= 2)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        // Screen readers get the same text as the display.
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        switch (index.column()) {
        case 0:
            return QString::fromStdU16String(TFindResults::NameOf(entry));
        case 1:
            return QString::fromStdU16String(FResults->FolderPathOf(entry));
        case 2:
            // Entries without a file show blank sizes; column 2 is the actual size and column 3
            // the stored one.
            return entry.file ? QString::fromStdU16String(KiloBytesText(entry.file->ActualSize()))
                              : QString();
        default:
            return entry.file ? QString::fromStdU16String(KiloBytesText(entry.file->Size()))
                              : QString();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static constexpr std::u16string_view kCaptions[] = {u"Name", u"Folder", u"Actual Size",
                                                            u"Stored Size"};
        // Captions are translated on each call, so they follow the language current at the time.
        return section >= 0 && section < 4 ? Tr(kCaptions[section]) : QVariant();
    }

private:
    std::shared_ptr<const TFindResults> FResults;
};

TFindWindow::TFindWindow(std::function<bool(const std::u16string &)> find,
                         std::function<void(const TFoundEntry &)> choose, QWidget *parent)
    : QDialog(parent)
    , FFind(std::move(find))
    , FChoose(std::move(choose))
{
    setObjectName(QStringLiteral("FindWindow"));
    setWindowTitle(Tr(u"Find in archive"));
    // Not modal, so the explorer stays usable while the window is open.
    setModal(false);
    FPattern = new QLineEdit;
    FPattern->setObjectName(QStringLiteral("FindPattern"));
    FPattern->setPlaceholderText(Tr(u"Name, part of a name or masks (*.png; *.txt)"));
    FPattern->setClearButtonEnabled(true);
    FPattern->setAccessibleName(Tr(u"Find entries named"));
    FFindButton = new QPushButton(Tr(u"&Find"));
    FFindButton->setDefault(true);
    FModel = new TFoundEntriesModel(this);
    FResults = new QTableView;
    FResults->setObjectName(QStringLiteral("FindResults"));
    FResults->setModel(FModel);
    FResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    FResults->setSelectionMode(QAbstractItemView::SingleSelection);
    FResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FResults->verticalHeader()->setVisible(false);
    FResults->verticalHeader()->setDefaultSectionSize(21);
    // With stretching off, the four columns keep the widths set here: 220, 220, 90 and 90.
    FResults->horizontalHeader()->setStretchLastSection(false);
    FResults->setColumnWidth(0, 220);
    FResults->setColumnWidth(1, 220);
    FResults->setColumnWidth(2, 90);
    FResults->setColumnWidth(3, 90);
    FResults->setAccessibleName(Tr(u"Entries found"));
    FSummary = new QLabel;
    FSummary->setObjectName(QStringLiteral("FindSummary"));

    auto *top = new QHBoxLayout;
    top->addWidget(FPattern, 1);
    top->addWidget(FFindButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FResults, 1);
    layout->addWidget(FSummary);
    resize(660, 420);

    connect(FFindButton, &QPushButton::clicked, this, [this] { StartFind(); });
    connect(FPattern, &QLineEdit::returnPressed, this, [this] { StartFind(); });
    // Moving the current row shows that entry in the explorer at once; an invalid index, as after
    // a reset, is ignored.
    connect(FResults->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    Choose(current.row());
            });
    // activated also chooses, so the entry already current can be shown again.
    connect(FResults, &QTableView::activated, this,
            [this](const QModelIndex &index) { Choose(index.row()); });
}

TFindWindow::~TFindWindow() = default;

void TFindWindow::StartFind()
{
    const std::u16string pattern = FPattern->text().toStdU16String();
    // A pattern with nothing to match asks for one and starts no search.
    if (TNamePattern(pattern).IsEmpty()) {
        FSummary->setText(Tr(u"Type a name, part of a name or a mask such as *.png."));
        return;
    }
    FSummary->setText(Tr(u"Searching..."));
    // Results come later through ShowResults; false from FFind means no search started, so its
    // reason replaces "Searching...".
    if (!FFind(pattern))
        FSummary->setText(Tr(u"Open an archive and wait for running work to end, then search."));
}

void TFindWindow::ShowResults(std::shared_ptr<const TFindResults> results)
{
    if (!results) {
        FModel->SetResults(nullptr);
        FSummary->clear();
        return;
    }
    // Count and truncated are read before results is moved into the model.
    const std::size_t count = results->entries.size();
    const bool truncated = results->truncated;
    FModel->SetResults(std::move(results));
    if (count == 0)
        FSummary->setText(Tr(u"No entry found."));
    else if (truncated)
        FSummary->setText(QString::fromStdU16String(FormatTranslated(
            u"The first %d entries found are shown.", {static_cast<long long>(count)})));
    else
        FSummary->setText(QString::fromStdU16String(
            FormatTranslated(u"%d entries found.", {static_cast<long long>(count)})));
}

void TFindWindow::Choose(int row)
{
    const TFindResults *results = FModel->Results();
    // A row outside the current results is ignored, as the results may have been replaced
    // meanwhile.
    if (results == nullptr || row < 0 || static_cast<std::size_t>(row) >= results->entries.size())
        return;
    FChoose(results->entries[static_cast<std::size_t>(row)]);
}

} // namespace qvb
