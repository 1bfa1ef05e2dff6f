// The explorer's commands on picked entries and on the whole archive, over TExplorer and
// its view: extracting the selected entries, testing the archive, an entry's properties.
// Long work runs as TExplorer's background work (progress in the status bar, Cancel).
#pragma once

#include "app/UArchiveTest.h"
#include "app/UEntryProperties.h"
#include "app/UExplorer.h"

#include <memory>
#include <string>

namespace qvb {

/// The windows the commands open, beside the main window.
class IExplorerToolsView
{
public:
    virtual ~IExplorerToolsView() = default;
    /// The report of a test of the archive `archiveName` (UTF-8 path).
    virtual void ShowTestReport(const std::string &archiveName,
                                std::shared_ptr<const TArchiveTestReport> report) = 0;
    virtual void ShowEntryProperties(const TEntryProperties &properties) = 0;
};

class TExplorerCommands
{
public:
    TExplorerCommands(TExplorer &explorer, IExplorerView &view, IExplorerToolsView &tools);

    /// Extracts the list's selected entries into a folder the user picks, in the
    /// background; says "Done." at the end, or what failed.
    void ExtractSelected();
    /// ExtractSelected into `folder` without asking; false when nothing was started.
    bool ExtractSelectedTo(const std::string &folder);
    /// Tests every entry of the archive in the background, then shows the report.
    bool TestArchive();
    /// Shows the properties of the first selected entry; a file with a digest companion
    /// is checked against it in the background first.
    bool ShowProperties();

private:
    TExplorer &FExplorer;
    IExplorerView &FView;
    IExplorerToolsView &FTools;
};

} // namespace qvb
