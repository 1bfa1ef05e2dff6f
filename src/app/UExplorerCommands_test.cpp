// The explorer's commands on picked entries, driven through a small fake of the window.
#include "app/UExplorerCommands.h"
#include "base/UText.h"
#include "codecs/USha3.h"
#include "testsupport/UTestArchives.h"
#include "testsupport/UTestFiles.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

namespace qvb {
namespace {

namespace fs = std::filesystem;

/// The window as the commands see it: a tree, a list with several selected lines, the
/// folder picker's answers, the messages shown, and a queue for the worker's hand-overs.
class TCommandsView : public IExplorerView
{
public:
    // Set by the fixture; TreeSelect calls back into it.
    TExplorer *explorer = nullptr;
    // Only each node's data is kept; its index is its id.
    std::vector<std::int64_t> nodes;
    TTreeNodeId selectedNode = kNoTreeNode;
    std::vector<TExplorerListLine> lines;
    // Indices into lines, in list order.
    std::vector<std::size_t> selectedLines;
    // Each RunFolderPicker call takes one answer. An empty queue acts as a cancelled picker.
    std::deque<std::optional<std::string>> folderAnswers;
    std::vector<std::u16string> errors, informations;
    std::u16string status[3];
    // Runs on the posting thread before each hand-over is queued.
    std::function<void()> onPost;

    // The outer loop walks the lines, so the selection follows list order, not the order of names.
    // An empty list clears the selection.
    void Select(std::initializer_list<std::u16string_view> names)
    {
        selectedLines.clear();
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (const auto name : names)
                if (lines[i].cells[0] == name)
                    selectedLines.push_back(i);
    }
    // Runs the worker's hand-overs on the test thread until the explorer is idle. It waits while
    // the queue is empty.
    void RunUntilWorkEnds()
    {
        while (explorer->IsWorking()) {
            std::function<void()> work;
            {
                std::unique_lock lock(FLock);
                FChanged.wait(lock, [this] { return !FQueue.empty(); });
                work = std::move(FQueue.front());
                FQueue.pop_front();
            }
            work();
        }
    }

    void TreeBeginUpdate() override {}
    void TreeEndUpdate() override {}
    void TreeClear() override
    {
        nodes.clear();
        selectedNode = kNoTreeNode;
    }
    TTreeNodeId TreeAddNode(TTreeNodeId, const std::u16string &, std::int64_t data, int,
                            int) override
    {
        nodes.push_back(data);
        return static_cast<TTreeNodeId>(nodes.size() - 1);
    }
    void TreeExpand(TTreeNodeId) override {}
    TTreeNodeId TreeTopItem() const override { return nodes.empty() ? kNoTreeNode : 0; }
    TTreeNodeId TreeSelected() const override { return selectedNode; }
    std::int64_t TreeNodeData(TTreeNodeId node) const override
    {
        return nodes.at(static_cast<std::size_t>(node));
    }
    void TreeSelect(TTreeNodeId node) override
    {
        selectedNode = node;
        explorer->TVTreeChange();
    }
    void ListBeginUpdate() override {}
    void ListEndUpdate() override {}
    void ListClear() override
    {
        lines.clear();
        selectedLines.clear();
    }
    void ListAddLine(const TExplorerListLine &line) override { lines.push_back(line); }
    std::optional<std::int64_t> ListSelectedData() const override
    {
        if (selectedLines.empty())
            return std::nullopt;
        // With several lines selected, the first in list order.
        return lines.at(selectedLines.front()).data;
    }
    std::vector<std::int64_t> ListSelectedDataAll() const override
    {
        std::vector<std::int64_t> data;
        for (const std::size_t i : selectedLines)
            data.push_back(lines.at(i).data);
        return data;
    }
    void SetStatusText(TStatusPanel panel, const std::u16string &text) override
    {
        status[panel] = text;
    }
    void SetCaption(const std::u16string &text) override { FCaption = text; }
    std::u16string Caption() const override { return FCaption; }
    void SetBusyCursor(bool) override {}
    void SetExportEnabled(bool) override {}
    void SetWorking(bool) override {}
    void Terminate() override {}
    std::optional<std::string> RunOpenDialog() override { return std::nullopt; }
    std::optional<std::string> RunSaveDialog() override { return std::nullopt; }
    // Returns the queued answer, which may itself be nullopt for a cancel.
    std::optional<std::string> RunFolderPicker() override
    {
        if (folderAnswers.empty())
            return std::nullopt;
        auto answer = folderAnswers.front();
        folderAnswers.pop_front();
        return answer;
    }
    void PresetOpenDialog(const std::string &, const std::string &) override {}
    void PresetSaveDialog(const std::string &, const std::string &) override {}
    void PresetFolderPicker(const std::string &) override {}
    std::u16string InputBox(const std::u16string &, const std::u16string &,
                            const std::u16string &defaultText) override
    {
        return defaultText;
    }
    void ShowErrorMessage(const std::u16string &text) override { errors.push_back(text); }
    void ShowInformationMessage(const std::u16string &text) override
    {
        informations.push_back(text);
    }
    void ShowTextViewer(const std::u16string &, const std::string &) override {}
    void ShowPhotoViewer(const std::string &, const std::u16string &,
                         const std::u16string &) override
    {}
    void AttachPositionStore(const std::string &) override {}
    // The lock guards FQueue against the worker thread; the notify wakes RunUntilWorkEnds.
    void PostToInterfaceThread(std::function<void()> work) override
    {
        if (onPost)
            onPost();
        {
            const std::lock_guard lock(FLock);
            FQueue.push_back(std::move(work));
        }
        FChanged.notify_all();
    }

private:
    std::u16string FCaption;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FQueue;
};

// Records every report and every properties window the commands open.
class TToolsView : public IExplorerToolsView
{
public:
    std::vector<std::shared_ptr<const TArchiveTestReport>> reports;
    std::vector<TEntryProperties> properties;
    void ShowTestReport(const std::string &,
                        std::shared_ptr<const TArchiveTestReport> report) override
    {
        reports.push_back(std::move(report));
    }
    void ShowEntryProperties(const TEntryProperties &shown) override
    {
        properties.push_back(shown);
    }
};

// Declaration order builds FFolder, FView, FExplorer and FTools before FCommands, which holds
// references to them.
class ExplorerCommandsThreads : public ::testing::Test
{
protected:
    ExplorerCommandsThreads() { FView.explorer = &FExplorer; }

    // Writes the archive built by fill to disk and opens it. The ASSERT ends only this helper when
    // opening fails.
    void OpenArchive(const std::function<void(TQVBObject &)> &fill)
    {
        const std::string path = FFolder / "archive.qvb";
        WriteDiskFile(path, WriteArchive(fill));
        FExplorer.OpenFile(path);
        ASSERT_NE(FExplorer.Archive(), nullptr);
    }

    TTemporaryFolder FFolder{"qvb-commands"};
    TCommandsView FView;
    TExplorer FExplorer{FView, FFolder / "bin/qvbexplorer"};
    TToolsView FTools;
    TExplorerCommands FCommands{FExplorer, FView, FTools};
};

TEST_F(ExplorerCommandsThreads, ExtractSelectedWritesThePickedEntriesInTheBackground)
{
    OpenArchive([](TQVBObject &archive) {
        TQVBDirectory &root = *archive.Root();
        root.CreateFile(u"one.txt")->SetData("1");
        root.CreateFile(u"two.txt")->SetData("2");
        root.CreateFile(u"three.txt")->SetData("3");
        root.CreateDirectory(u"sub")->CreateFile(u"inner.txt")->SetData("inner");
        root.CreateDirectory(u"not picked");
    });
    // One folder and two files, matching the counts checked next.
    FView.Select({u"sub", u"one.txt", u"three.txt"});
    const TPickedEntries picked = FExplorer.SelectedEntries();
    EXPECT_EQ(picked.directories.size(), 1U);
    EXPECT_EQ(picked.files.size(), 2U);

    const std::string out = FFolder / "out";
    FView.folderAnswers = {out};
    FCommands.ExtractSelected();
    // Extraction runs in the background, so work is still running on return.
    ASSERT_TRUE(FExplorer.IsWorking());
    FView.RunUntilWorkEnds();
    EXPECT_EQ(FView.informations, std::vector<std::u16string>{u"Done."});
    EXPECT_EQ(ReadDiskFile(out + "/one.txt"), "1");
    EXPECT_EQ(ReadDiskFile(out + "/three.txt"), "3");
    EXPECT_EQ(ReadDiskFile(out + "/sub/inner.txt"), "inner");
    // two.txt and "not picked" were not selected, so neither is written.
    EXPECT_FALSE(fs::exists(out + "/two.txt"));
    EXPECT_FALSE(fs::exists(out + "/not picked"));

    // nothing selected, or the picker cancelled: nothing starts
    FView.Select({});
    FView.folderAnswers = {out};
    FCommands.ExtractSelected();
    // An empty selection starts nothing, even with a folder answer queued.
    EXPECT_FALSE(FExplorer.IsWorking());
    FView.Select({u"two.txt"});
    FView.folderAnswers = {std::nullopt};
    FCommands.ExtractSelected();
    // A cancelled picker starts nothing.
    EXPECT_FALSE(FExplorer.IsWorking());
}

TEST_F(ExplorerCommandsThreads, ACancelledExtractionSaysSoAndAFailureNamesTheEntry)
{
    // 20 plain files, f0 to f19, plus an entry named "..".
    OpenArchive([](TQVBObject &archive) {
        for (int i = 0; i < 20; ++i)
            archive.Root()->CreateFile(u"f" + Utf8ToUtf16(std::to_string(i)))->SetData("x");
        archive.Root()->CreateFile(u"..")->SetData("hostile");
    });
    // Selects every line except "..".
    for (const TExplorerListLine &line : FView.lines)
        if (line.cells[0] != u"..")
            FView.selectedLines.push_back(static_cast<std::size_t>(line.data));
    FView.onPost = [this] { FExplorer.CancelWork(); }; // at the first status report
    ASSERT_TRUE(FCommands.ExtractSelectedTo(FFolder / "cancelled"));
    FView.RunUntilWorkEnds();
    // Cleared so that later hand-overs do not cancel.
    FView.onPost = nullptr;
    EXPECT_EQ(FView.status[spTotals],
              u"Extraction cancelled: the files written so far are complete.");
    // A cancelled extraction does not say "Done.".
    EXPECT_TRUE(FView.informations.empty());

    // With ".." picked, the expected failure names the target folder and says "refused", and f1 is
    // not written.
    FView.Select({u"..", u"f1"});
    ASSERT_TRUE(FCommands.ExtractSelectedTo(FFolder / "hostile"));
    FView.RunUntilWorkEnds();
    ASSERT_EQ(FView.errors.size(), 1U);
    EXPECT_NE(FView.errors[0].find(u"Cannot extract to \"" + Utf8ToUtf16(FFolder / "hostile")),
              std::u16string::npos);
    EXPECT_NE(FView.errors[0].find(u"refused"), std::u16string::npos);
    EXPECT_FALSE(fs::exists(FFolder / "hostile/f1"));
}

TEST_F(ExplorerCommandsThreads, TestArchiveShowsItsReportAndPropertiesCheckTheDigest)
{
    OpenArchive([](TQVBObject &archive) {
        TQVBDirectory &root = *archive.Root();
        root.CreateDirectory(u"folder")->CreateFile(u"in.txt")->SetData("in");
        root.CreateFile(u"a.txt")->SetData("a");
        // The raw 32-byte SHA3-256 of the single byte "a" is stored as the companion's content.
        const TSHA3_256_Hash hash = Sha3_256("a", 1);
        root.CreateFile(u"a.txt.sha3")->SetData(std::string(hash.begin(), hash.end()));
    });
    ASSERT_TRUE(FCommands.TestArchive());
    FView.RunUntilWorkEnds();
    ASSERT_EQ(FTools.reports.size(), 1U);
    EXPECT_TRUE(FTools.reports[0]->AllGood());
    // The three files are counted: in.txt, a.txt and a.txt.sha3.
    EXPECT_EQ(FTools.reports[0]->tested, 3);

    FView.Select({u"a.txt"});
    ASSERT_TRUE(FCommands.ShowProperties());
    FView.RunUntilWorkEnds(); // the digest is checked in the background
    ASSERT_EQ(FTools.properties.size(), 1U);
    EXPECT_EQ(FTools.properties[0].digestState, TDigestState::dsGood);
    FView.Select({u"a.txt.sha3", u"folder"}); // the first line: the folder
    ASSERT_TRUE(FCommands.ShowProperties());
    // Folder properties are shown at once, with no background work to run.
    ASSERT_EQ(FTools.properties.size(), 2U);
    EXPECT_TRUE(FTools.properties[1].isFolder);
    FView.Select({});
    // With nothing selected, nothing is shown and the result is false.
    EXPECT_FALSE(FCommands.ShowProperties());
}

} // namespace
} // namespace qvb
