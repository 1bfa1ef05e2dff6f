// The report of a test of the archive: a summary line and the entries that failed (or
// were not tested) with their messages.
#pragma once

#include "app/UArchiveTest.h"

#include <QDialog>
#include <memory>

class QLabel;
class QTreeWidget;

namespace qvb {

class TTestReportWindow : public QDialog
{
    Q_OBJECT

public:
    explicit TTestReportWindow(QWidget *parent = nullptr);

    /// Shows the report of a test of `archiveName` (UTF-8 path).
    void ShowReport(const std::string &archiveName, const TArchiveTestReport &report);

    QLabel *SummaryLabel() const { return FSummary; }
    QTreeWidget *ProblemList() const { return FProblems; }

private:
    QLabel *FSummary = nullptr;
    QTreeWidget *FProblems = nullptr;
};

} // namespace qvb
