// The explorer's commands on picked entries.
#include "app/UExplorerCommands.h"

#include "app/UExplorerJobs.h"
#include "base/UText.h"
#include "services/UMultiLang.h"

namespace qvb {

namespace {

// For an entry at "\docs\a.txt" this gives "docs\a.txt", as shown in the progress text.
std::u16string EntryPathOf(const TQVBFile &file)
{
    return EntryPathInArchive(file).substr(1); // without the root's "\"
}

} // namespace

// Only references are stored; the explorer, the window and the tools view must outlive the
// commands.
TExplorerCommands::TExplorerCommands(TExplorer &explorer, IExplorerView &view,
                                     IExplorerToolsView &tools)
    : FExplorer(explorer)
    , FView(view)
    , FTools(tools)
{}

// Returns without asking for a folder when no archive is open, work is running, or nothing is
// selected. A cancelled picker starts nothing.
void TExplorerCommands::ExtractSelected()
{
    if (FExplorer.Archive() == nullptr || FExplorer.IsWorking() ||
        FExplorer.SelectedEntries().IsEmpty())
        return;
    if (const std::optional<std::string> folder = FView.RunFolderPicker())
        ExtractSelectedTo(*folder);
}

// The selection is copied now and captured by value, so later list changes do not touch the
// running task. The file count is taken once for the "done / total" text. The result is
// StartTask's answer.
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
                // Cancel is checked before each file. Throwing stops the walk between files, so
                // every file written is whole.
                if (cancel)
                    throw EWorkCancelled();
                ++done;
                // For example, the second of 5 files, "docs\a.txt", gives "Extracting 2 / 5:
                // docs\a.txt".
                status(FormatTranslated(u"Extracting %d / %d: %s",
                                        {static_cast<long long>(done),
                                         static_cast<long long>(total), EntryPathOf(file)}));
            });
        },
        [this, folder](const std::exception_ptr &error, bool cancelled) {
            // Cancellation is checked before the error, so a cancel reports only the status text.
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

// The worker fills the shared report and the completion handler reads it. The archive's name is
// copied now for the report and for the error text.
bool TExplorerCommands::TestArchive()
{
    const TQVBObject *archive = FExplorer.Archive();
    if (archive == nullptr)
        return false;
    auto report = std::make_shared<TArchiveTestReport>();
    const std::string archiveName = FExplorer.ArchiveFileName();
    return FExplorer.StartTask(
        [archive, report](const std::atomic<bool> &cancel,
                          const std::function<void(std::u16string)> &status) {
            *report = qvb::TestArchive(
                *archive,
                [&](const TQVBFile &file) {
                    status(FormatTranslated(u"Testing %s", {EntryPathInArchive(file)}));
                },
                &cancel);
        },
        [this, report, archiveName](const std::exception_ptr &error, bool cancelled) {
            if (cancelled) {
                FView.SetStatusText(spTotals, TranslateText(u"Test cancelled."));
                return;
            }
            if (error) {
                FExplorer.ShowTaskError(
                    FormatTranslated(u"Cannot test \"%s\"", {Utf8ToUtf16(archiveName)}), error);
                return;
            }
            FTools.ShowTestReport(archiveName, report);
        });
}

// A picked folder wins over the files. A file without a digest companion is shown at once, with no
// background work. Otherwise the digest check runs in the background.
bool TExplorerCommands::ShowProperties()
{
    const TPickedEntries picked = FExplorer.SelectedEntries();
    if (FExplorer.Archive() == nullptr || picked.IsEmpty())
        return false;
    if (!picked.directories.empty()) { // folders come first in the list
        FTools.ShowEntryProperties(FolderProperties(*picked.directories.front()));
        return true;
    }
    TQVBFile *file = picked.files.front();
    if (DigestCompanion(*file) == nullptr) {
        FTools.ShowEntryProperties(FileProperties(*file));
        return true;
    }
    // Shared, so the worker's result outlives the task lambda until the handler shows it.
    auto properties = std::make_shared<TEntryProperties>();
    return FExplorer.StartTask(
        [file, properties](const std::atomic<bool> &cancel,
                           const std::function<void(std::u16string)> &status) {
            status(FormatTranslated(u"Checking the SHA3-256 of %s", {EntryPathInArchive(*file)}));
            *properties = FileProperties(*file, &cancel);
        },
        [this, properties](const std::exception_ptr &error, bool cancelled) {
            // A cancelled check shows nothing and sets no status text.
            if (cancelled)
                return;
            if (error) {
                FExplorer.ShowTaskError(TranslateText(u"Cannot show the properties"), error);
                return;
            }
            FTools.ShowEntryProperties(*properties);
        });
}

} // namespace qvb
