// The explorer's commands on picked entries.
#include "app/UExplorerCommands.h"

#include "app/UExplorerJobs.h"
#include "base/UText.h"
#include "services/UMultiLang.h"

namespace qvb {

namespace {

std::u16string EntryPathOf(const TQVBFile &file)
{
    std::u16string path = file.Name();
    for (const TQVBDirectory *d = file.Parent(); d != nullptr && d->Parent() != nullptr;
         d = d->Parent())
        path = d->Name() + u"/" + path;
    return path;
}

} // namespace

TExplorerCommands::TExplorerCommands(TExplorer &explorer, IExplorerView &view)
    : FExplorer(explorer)
    , FView(view)
{}

void TExplorerCommands::ExtractSelected()
{
    if (FExplorer.Archive() == nullptr || FExplorer.IsWorking() ||
        FExplorer.SelectedEntries().IsEmpty())
        return;
    if (const std::optional<std::string> folder = FView.RunFolderPicker())
        ExtractSelectedTo(*folder);
}

bool TExplorerCommands::ExtractSelectedTo(const std::string &folder)
{
    const TPickedEntries picked = FExplorer.SelectedEntries();
    if (FExplorer.Archive() == nullptr || picked.IsEmpty())
        return false;
    const std::int64_t total = CountPickedFiles(picked);
    return FExplorer.StartTask(
        [picked, folder, total](const std::atomic<bool> &cancel,
                                const std::function<void(std::u16string)> &status) {
            std::int64_t done = 0;
            ExtractPickedEntries(picked, folder, [&](const TQVBFile &file) {
                if (cancel)
                    throw EWorkCancelled();
                ++done;
                status(FormatTranslated(u"Extracting %d / %d: %s",
                                        {static_cast<long long>(done),
                                         static_cast<long long>(total), EntryPathOf(file)}));
            });
        },
        [this, folder](const std::exception_ptr &error, bool cancelled) {
            if (cancelled) {
                FView.SetStatusText(spTotals, TranslateText(u"Extraction cancelled: the files "
                                                            u"written so far are complete."));
                return;
            }
            if (error) {
                FExplorer.ShowTaskError(
                    FormatTranslated(u"Cannot extract to \"%s\"", {Utf8ToUtf16(folder)}), error);
                return;
            }
            FView.ShowInformationMessage(TranslateText(kDoneText));
        });
}

} // namespace qvb
