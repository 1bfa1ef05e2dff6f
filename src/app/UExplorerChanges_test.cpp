// The explorer's changes to an archive, driven through a small recording view: adding
// (as a drop does), deleting after the question, renaming with the name checked first,
// making a folder; the shown folder stays selected and a cancel leaves the archive.
#include "app/UExplorer.h"
#include "base/UText.h"
#include "testsupport/UTestFiles.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

namespace qvb {
namespace {

namespace fs = std::filesystem;

// Fake window that records the tree's nodes, the list's lines, the status texts, the questions and
// the errors. It answers the input box and the questions from queues the test fills, and it holds
// posted work until the test thread runs it.
class TChangeView : public IExplorerView
{
public:
    // A node's id is its index in nodes, so the ids start again at 0 after each TreeClear.
    struct TNode
    {
        std::u16string text;
        std::int64_t data;
    };
    TExplorer *explorer = nullptr;
    std::vector<TNode> nodes;
    TTreeNodeId selected = kNoTreeNode;
    std::vector<TExplorerListLine> lines;
    int selectedLine = -1;
    // Indexed by the TStatusPanel value, so the panels used must be 0, 1 or 2.
    std::u16string status[3];
    // Each InputBox call takes the front answer. When the queue is empty, the box returns the
    // default text as if it were confirmed unchanged.
    std::deque<std::u16string> inputAnswers;
    // Each AskQuestion call takes one answer. An empty queue answers false, so an unexpected
    // question declines.
    std::deque<bool> questionAnswers;
    std::vector<std::u16string> questions, errors, informations;
    // Runs at the start of every PostToInterfaceThread, on the posting thread, before the work is
    // queued. A test sets it to cancel at the first report.
    std::function<void()> onPost;

    void TreeBeginUpdate() override {}
    void TreeEndUpdate() override {}
    // The selection is reset as well, so a stale id is never read from the rebuilt tree.
    void TreeClear() override
    {
        nodes.clear();
        selected = kNoTreeNode;
    }
    // The parent and the two image indices are ignored; only the order of addition gives the id.
    TTreeNodeId TreeAddNode(TTreeNodeId, const std::u16string &text, std::int64_t data, int,
                            int) override
    {
        nodes.push_back({text, data});
        return static_cast<TTreeNodeId>(nodes.size() - 1);
    }
    void TreeExpand(TTreeNodeId) override {}
    // Node 0 is the first node added after the last TreeClear.
    TTreeNodeId TreeTopItem() const override { return nodes.empty() ? kNoTreeNode : 0; }
    TTreeNodeId TreeSelected() const override { return selected; }
    std::int64_t TreeNodeData(TTreeNodeId node) const override
    {
        // at() throws std::out_of_range for an id outside nodes.
        return nodes.at(static_cast<std::size_t>(node)).data;
    }
    // Calls TVTreeChange as a real tree would on a selection change, so selecting a node from the
    // test refills the list.
    void TreeSelect(TTreeNodeId node) override
    {
        selected = node;
        explorer->TVTreeChange();
    }
    void ListBeginUpdate() override {}
    void ListEndUpdate() override {}
    void ListClear() override
    {
        lines.clear();
        selectedLine = -1;
    }
    void ListAddLine(const TExplorerListLine &line) override { lines.push_back(line); }
    // selectedLine == -1 means no line is selected.
    std::optional<std::int64_t> ListSelectedData() const override
    {
        if (selectedLine < 0)
            return std::nullopt;
        return lines.at(static_cast<std::size_t>(selectedLine)).data;
    }
    void SetStatusText(TStatusPanel panel, const std::u16string &text) override
    {
        status[panel] = text;
    }
    void SetCaption(const std::u16string &) override {}
    std::u16string Caption() const override { return u"QVB Explorer"; }
    void SetBusyCursor(bool) override {}
    void SetExportEnabled(bool) override {}
    void SetWorking(bool) override {}
    void Terminate() override {}
    std::optional<std::string> RunOpenDialog() override { return std::nullopt; }
    std::optional<std::string> RunSaveDialog() override { return std::nullopt; }
    std::optional<std::string> RunFolderPicker() override { return std::nullopt; }
    void PresetOpenDialog(const std::string &, const std::string &) override {}
    void PresetSaveDialog(const std::string &, const std::string &) override {}
    void PresetFolderPicker(const std::string &) override {}
    std::u16string InputBox(const std::u16string &, const std::u16string &,
                            const std::u16string &defaultText) override
    {
        if (inputAnswers.empty())
            return defaultText;
        std::u16string answer = inputAnswers.front();
        inputAnswers.pop_front();
        return answer;
    }
    void ShowErrorMessage(const std::u16string &text) override { errors.push_back(text); }
    void ShowInformationMessage(const std::u16string &text) override
    {
        informations.push_back(text);
    }
    // Every question is recorded, whatever the answer, so tests can count and compare them.
    bool AskQuestion(const std::u16string &text) override
    {
        questions.push_back(text);
        const bool answer = !questionAnswers.empty() && questionAnswers.front();
        if (!questionAnswers.empty())
            questionAnswers.pop_front();
        return answer;
    }
    void ShowTextViewer(const std::u16string &, const std::string &) override {}
    void ShowPhotoViewer(const std::string &, const std::u16string &,
                         const std::u16string &) override
    {}
    void AttachPositionStore(const std::string &) override {}
    // Called from the worker thread. The lock guards FQueue, and the notify comes after the lock
    // is released, so the waiter can take the lock at once.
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

    // Plays the interface thread: it runs posted work on the test thread, one item at a time,
    // until the explorer stops working. The work runs outside the lock, so it may post again
    // without deadlock. While the explorer is working, it blocks until something is posted.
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
    // Selects the first node with this text. FAIL inside a void helper only ends the helper; the
    // test goes on.
    void SelectNode(std::u16string_view text)
    {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].text == text) {
                TreeSelect(static_cast<TTreeNodeId>(i));
                return;
            }
        FAIL() << "no node " << Utf16ToUtf8(text);
    }
    // Matches the first cell only. It changes the selection without telling the explorer, as a
    // list click would.
    void SelectLine(std::u16string_view name)
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].cells[0] == name) {
                selectedLine = static_cast<int>(i);
                return;
            }
        FAIL() << "no line " << Utf16ToUtf8(name);
    }
    std::vector<std::u16string> LineNames() const
    {
        std::vector<std::u16string> names;
        for (const TExplorerListLine &line : lines)
            names.push_back(line.cells[0]);
        return names;
    }
    std::u16string SelectedNodeText() const
    {
        // Returns an empty string when no node is selected.
        return selected == kNoTreeNode ? u"" : nodes.at(static_cast<std::size_t>(selected)).text;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FQueue;
};

// Each test starts with \docs holding folder old, a.txt ("alpha") and secret.txt, which is
// enciphered with RC5 under key "key". The archive is opened and docs is shown.
class ExplorerChanges : public ::testing::Test
{
protected:
    // The members are initialised in declaration order: FFolder, FArchive, FView, FExplorer.
    // FExplorer can therefore take FView and the folder's path here.
    ExplorerChanges()
        : FExplorer(FView, FFolder.Path() + "/bin/qvbexplorer")
    {
        FView.explorer = &FExplorer;
        auto archive = TQVBObject::CreateNew(FArchive);
        TQVBDirectory *docs = archive->Root()->CreateDirectory(u"docs");
        docs->CreateDirectory(u"old");
        docs->CreateFile(u"a.txt")->SetData("alpha");
        TQVBFile *secret = docs->CreateFile(u"secret.txt");
        // The key is set before secret.txt gets its cipher style and its data.
        archive->SetCryptKey("key");
        secret->SetCompressionStyle(csCryptRC5);
        secret->SetData("hidden");
        archive->Finish();
        FView.inputAnswers.push_back(u"key"); // asked when the archive is opened
        FExplorer.OpenFile(FArchive);
        // Selecting docs goes through TVTreeChange, so lines holds the contents of docs.
        FView.SelectNode(u"docs");
    }

    const TTemporaryFolder FFolder{"qvb-explorer-changes"};
    const std::string FArchive = FFolder.Path() + "/a.qvb";
    TChangeView FView;
    TExplorer FExplorer;
};

// Three paths are dropped: a file, a folder and a file whose name clashes with a.txt. The only
// question is about the clash.
TEST_F(ExplorerChanges, DroppedFilesAreAddedToTheShownFolder)
{
    WriteDiskFile(FFolder.Path() + "/drop/new.txt", "new");
    WriteDiskFile(FFolder.Path() + "/drop/tree/inner.txt", "inner");
    WriteDiskFile(FFolder.Path() + "/a.txt", "replacement");
    FView.questionAnswers = {false}; // a.txt is not replaced
    FExplorer.AddPaths({FFolder.Path() + "/drop/new.txt", FFolder.Path() + "/drop/tree",
                        FFolder.Path() + "/a.txt"});
    // Adding runs as background work; this loop runs its hand-overs until it ends.
    FView.RunUntilWorkEnds();
    ASSERT_EQ(FView.questions.size(), 1u);
    EXPECT_EQ(FView.SelectedNodeText(), u"docs");
    // The expected order lists the folders first, then the files, with new.txt last, after the
    // existing ones.
    EXPECT_EQ(FView.LineNames(),
              (std::vector<std::u16string>{u"old", u"tree", u"a.txt", u"secret.txt", u"new.txt"}));
    EXPECT_EQ(FExplorer.Archive()->GetFile(u"\\docs\\tree\\inner.txt")->GetData(), "inner");
    // The replace question was declined, so the old content stays.
    EXPECT_EQ(FExplorer.Archive()->GetFile(u"\\docs\\a.txt")->GetData(), "alpha");
    // the key was kept for the new archive: the enciphered entry still reads
    EXPECT_EQ(FExplorer.Archive()->GetFile(u"\\docs\\secret.txt")->GetData(), "hidden");
    EXPECT_TRUE(FView.errors.empty());
}

TEST_F(ExplorerChanges, DeleteAsksFirst)
{
    FView.SelectLine(u"a.txt");
    FView.questionAnswers = {false};
    FExplorer.MIDeleteClick();
    // After the answer "no", no work was started.
    EXPECT_FALSE(FExplorer.IsWorking());
    ASSERT_EQ(FView.questions.size(), 1u);
    EXPECT_EQ(FView.questions[0], u"Delete the file \"a.txt\" from the archive?");

    FView.SelectLine(u"old");
    FView.questionAnswers = {true};
    FExplorer.MIDeleteClick();
    FView.RunUntilWorkEnds();
    EXPECT_EQ(FView.SelectedNodeText(), u"docs");
    // old is gone, and docs is still the selected node after the rebuild.
    EXPECT_EQ(FView.LineNames(), (std::vector<std::u16string>{u"a.txt", u"secret.txt"}));
}

// Four names are tried. secret.txt is taken. OLD differs from the folder old only in case. x/y
// holds a separator, and the empty name is the fourth. Each must give an error without starting
// work.
TEST_F(ExplorerChanges, RenameChecksTheNameBeforeTheRewrite)
{
    const std::string before = ReadDiskFile(FArchive);
    FView.SelectLine(u"a.txt");
    for (const std::u16string bad : {u"secret.txt", u"OLD", u"x/y", u""}) {
        // A fresh queue for each try, so every MIRenameClick reads exactly one bad name.
        FView.inputAnswers = {bad};
        FExplorer.MIRenameClick();
        EXPECT_FALSE(FExplorer.IsWorking()) << Utf16ToUtf8(bad);
    }
    EXPECT_EQ(FView.errors.size(), 4u);
    // The archive's bytes on disk are unchanged, so no rewrite happened.
    EXPECT_EQ(ReadDiskFile(FArchive), before);

    FView.inputAnswers = {u"b.txt"};
    FExplorer.MIRenameClick();
    FView.RunUntilWorkEnds();
    // b.txt takes a.txt's place in the list.
    EXPECT_EQ(FView.LineNames(), (std::vector<std::u16string>{u"old", u"b.txt", u"secret.txt"}));
    EXPECT_EQ(FExplorer.Archive()->GetFile(u"\\docs\\b.txt")->GetData(), "alpha");
}

TEST_F(ExplorerChanges, NewFolderAndCancelledAdd)
{
    FView.inputAnswers = {u"made"};
    FExplorer.MINewFolderClick();
    FView.RunUntilWorkEnds();
    EXPECT_EQ(FView.SelectedNodeText(), u"docs");
    // made follows old, at index 1, among the folders.
    EXPECT_EQ(FView.LineNames().at(1), u"made");

    // cancelled at the first report of packing a large file: the archive stays as it was
    const std::string before = ReadDiskFile(FArchive);
    // 1 << 20 = 1,048,576 bytes.
    WriteDiskFile(FFolder.Path() + "/big.bin", std::string(1 << 20, 'b'));
    // The first post from the worker cancels the work.
    FView.onPost = [this] { FExplorer.CancelWork(); };
    FExplorer.AddPaths({FFolder.Path() + "/big.bin"});
    FView.RunUntilWorkEnds();
    EXPECT_EQ(ReadDiskFile(FArchive), before);
    EXPECT_NE(FView.status[spTotals].find(u"Change cancelled"), std::u16string::npos);
    for (const auto &entry : fs::directory_iterator(FFolder.Path()))
        EXPECT_NE(entry.path().filename().string().rfind(".a.qvb.", 0), 0u);
}

} // namespace
} // namespace qvb
