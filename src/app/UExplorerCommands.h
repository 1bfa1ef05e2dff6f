// The explorer's commands on picked entries and on the whole archive, over TExplorer and
// its view: extracting the selected entries, testing the archive, an entry's properties.
// Long work runs as TExplorer's background work (progress in the status bar, Cancel).
#pragma once

#include "app/UExplorer.h"

#include <string>

namespace qvb {

class TExplorerCommands
{
public:
    TExplorerCommands(TExplorer &explorer, IExplorerView &view);

    /// Extracts the list's selected entries into a folder the user picks, in the
    /// background; says "Done." at the end, or what failed.
    void ExtractSelected();
    /// ExtractSelected into `folder` without asking; false when nothing was started.
    bool ExtractSelectedTo(const std::string &folder);

private:
    TExplorer &FExplorer;
    IExplorerView &FView;
};

} // namespace qvb
