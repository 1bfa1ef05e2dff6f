// The Find in archive window: a name pattern, the entries found across every folder with
// their folder paths, and choosing one to show it in the explorer. The search itself runs
// in the explorer's logic (TExplorer::FindInArchive), off the interface thread.
#pragma once

#include "app/UArchiveSearch.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qvb {

class TFoundEntriesModel;

class TFindWindow : public QDialog
{
    Q_OBJECT

public:
    /// `find` starts a search of the pattern and returns false when it cannot start;
    /// `choose` shows a found entry in the explorer.
    TFindWindow(std::function<bool(const std::u16string &pattern)> find,
                std::function<void(const TFoundEntry &entry)> choose, QWidget *parent = nullptr);
    ~TFindWindow() override;

    /// The results of the last search (none: the archive went away, nothing is shown).
    void ShowResults(std::shared_ptr<const TFindResults> results);
    /// Starts a search of the pattern in the box.
    void StartFind();

    QLineEdit *PatternBox() const { return FPattern; }
    QTableView *ResultList() const { return FResults; }
    QLabel *SummaryLabel() const { return FSummary; }

private:
    void Choose(int row);

    std::function<bool(const std::u16string &)> FFind;
    std::function<void(const TFoundEntry &)> FChoose;
    QLineEdit *FPattern = nullptr;
    QPushButton *FFindButton = nullptr;
    QTableView *FResults = nullptr;
    QLabel *FSummary = nullptr;
    TFoundEntriesModel *FModel = nullptr;
};

} // namespace qvb
