// The explorer's behaviour driven through a recording fake of its window.
#include "app/UExplorer.h"
#include "app/UExplorerJobs.h"
#include "archive/UHelpFile.h"
#include "base/UText.h"
#include "services/UVersion.h"
#include "testsupport/UTestArchives.h"
#include "testsupport/UTestFiles.h"
#include "ui/UStrings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

namespace qvb {
namespace {

namespace fs = std::filesystem;

// Implements every call of IExplorerView by recording it in public fields that the tests read
// back. Dialog and key answers come from queues the test fills beforehand. Hand-overs are queued
// under a lock, and the test thread runs them when it calls RunUntilWorkEnds or RunPosted, as the
// interface thread's event queue would. Tree node ids are indexes into `nodes`, and the list
// selection is an index into `lines`.
class TFakeView : public IExplorerView
{
public:
    // One tree node as TreeAddNode received it. `parent` is another node's index, or kNoTreeNode
    // for a top node, and only TreeExpand sets `expanded`.
    struct TNode
    {
        TTreeNodeId parent;
        std::u16string text;
        std::int64_t data;
        int image;
        int selectedImage;
        bool expanded = false;
    };
    // One viewer the explorer opened. `picture` tells which Show method was called, and `sizeText`
    // stays empty for text viewers.
    struct TViewer
    {
        // True for ShowPhotoViewer; false for ShowTextViewer.
        bool picture;
        // The text viewer's caption, or the picture viewer's name.
        std::u16string caption;
        std::string bytes;
        std::u16string sizeText;
    };

    // Set by the fixture after the explorer is built. Until then TreeSelect does not call back,
    // because the explorer's constructor already receives this view.
    TExplorer *explorer = nullptr;
    std::vector<TNode> nodes;
    // Index into `nodes` of the selected node; TreeClear resets it to kNoTreeNode.
    TTreeNodeId selected = kNoTreeNode;
    std::vector<TExplorerListLine> lines;
    // Index into `lines`; -1 means no line is selected, and ListSelectedData then gives none.
    int selectedLine = -1;
    // Indexed by the TStatusPanel values spCount, spTotals and spVersion (0 to 2).
    std::u16string status[3];
    // Every text set on the totals panel, in order. Progress reports that a later text overwrote
    // can still be found here.
    std::vector<std::u16string> statusHistory; // panel 1
    // Starts as the window's default caption, so tests can see that no archive is shown.
    std::u16string caption = u"QVB Explorer";
    bool busy = false;
    bool exportEnabled = true;
    bool working = false;
    bool terminated = false;
    // Each Run...Dialog call takes the front answer. An empty queue, or a queued nullopt, acts as
    // a cancelled dialog.
    std::deque<std::optional<std::string>> openAnswers, saveAnswers, folderAnswers;
    // Typed keys for InputBox, taken front first; once the queue is empty the prompt acts as
    // cancelled.
    std::deque<std::u16string> keyAnswers;
    int inputBoxCount = 0;
    std::vector<std::u16string> errors, informations;
    std::vector<TViewer> viewers;
    std::string openPresetFile, openPresetFolder, savePresetFile, savePresetFolder, pickerPreset;
    std::string positionStore;
    // A value the explorer never sends, so a test can tell that ShowListFilter was called with an
    // empty pattern.
    std::u16string filterShown = u"(never set)";
    /// Called on the worker's thread for each hand-over (tests cancel from here).
    std::function<void()> onPost;

    // Updates need no batching here: each call changes the recorded state at once.
    void TreeBeginUpdate() override {}
    void TreeEndUpdate() override {}
    // Node ids restart from 0 after a clear, so the selection is reset with them.
    void TreeClear() override
    {
        nodes.clear();
        selected = kNoTreeNode;
    }
    // Returns the new node's index as its id. The first node added, the root, gets 0, which
    // TreeTopItem returns.
    TTreeNodeId TreeAddNode(TTreeNodeId parent, const std::u16string &text, std::int64_t data,
                            int image, int selectedImage) override
    {
        nodes.push_back({parent, text, data, image, selectedImage});
        return static_cast<TTreeNodeId>(nodes.size() - 1);
    }
    // at() throws std::out_of_range for an id that was never handed out.
    void TreeExpand(TTreeNodeId node) override
    {
        // Only this node is marked; its children stay as they were.
        nodes.at(static_cast<std::size_t>(node)).expanded = true;
    }
    // Node 0 is the top item whenever there are any nodes.
    TTreeNodeId TreeTopItem() const override { return nodes.empty() ? kNoTreeNode : 0; }
    TTreeNodeId TreeSelected() const override { return selected; }
    std::int64_t TreeNodeData(TTreeNodeId node) const override
    {
        return nodes.at(static_cast<std::size_t>(node)).data;
    }
    // Mirrors the real tree: a change of selection calls TVTreeChange at once, so the list and
    // status are refilled before this returns. Passing kNoTreeNode leaves nothing selected.
    void TreeSelect(TTreeNodeId node) override
    {
        selected = node;
        if (explorer != nullptr)
            explorer->TVTreeChange();
    }
    void ListBeginUpdate() override {}
    void ListEndUpdate() override {}
    // Line indexes lose their meaning once the lines go, so the selection is cleared too.
    void ListClear() override
    {
        lines.clear();
        selectedLine = -1;
    }
    // A copy is kept, which matches the interface's promise that the view copies the line's texts.
    void ListAddLine(const TExplorerListLine &line) override { lines.push_back(line); }
    // Gives back the `data` of the selected line, as the explorer later uses it on a double click.
    std::optional<std::int64_t> ListSelectedData() const override
    {
        if (selectedLine < 0)
            return std::nullopt;
        return lines.at(static_cast<std::size_t>(selectedLine)).data;
    }
    // Scans every line. If several lines carry the same data the last one wins, and if none does
    // nothing stays selected.
    void ListSelectData(std::int64_t data) override
    {
        selectedLine = -1;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].data == data)
                selectedLine = static_cast<int>(i);
    }
    void ShowListFilter(const std::u16string &pattern) override { filterShown = pattern; }
    // Each panel keeps its latest text; only the totals panel also keeps its history.
    void SetStatusText(TStatusPanel panel, const std::u16string &text) override
    {
        status[panel] = text;
        if (panel == spTotals)
            statusHistory.push_back(text);
    }
    void SetCaption(const std::u16string &text) override { caption = text; }
    std::u16string Caption() const override { return caption; }
    void SetBusyCursor(bool value) override { busy = value; }
    void SetExportEnabled(bool enabled) override { exportEnabled = enabled; }
    void SetWorking(bool value) override { working = value; }
    void Terminate() override { terminated = true; }
    // The three dialogs share Next, so each one pops its own queue independently.
    std::optional<std::string> RunOpenDialog() override { return Next(openAnswers); }
    std::optional<std::string> RunSaveDialog() override { return Next(saveAnswers); }
    std::optional<std::string> RunFolderPicker() override { return Next(folderAnswers); }
    // An empty file name or folder leaves the earlier preset in place, so the fields hold the last
    // non-empty value.
    void PresetOpenDialog(const std::string &fileName, const std::string &folder) override
    {
        if (!fileName.empty())
            openPresetFile = fileName;
        if (!folder.empty())
            openPresetFolder = folder;
    }
    void PresetSaveDialog(const std::string &fileName, const std::string &folder) override
    {
        if (!fileName.empty())
            savePresetFile = fileName;
        if (!folder.empty())
            savePresetFolder = folder;
    }
    void PresetFolderPicker(const std::string &selection) override { pickerPreset = selection; }
    // Checks that the explorer asks with the key prompt's title and text. It counts every call so
    // tests can see how often a key was asked. A cancel returns `defaultText`, as the interface
    // describes.
    std::u16string InputBox(const std::u16string &title, const std::u16string &prompt,
                            const std::u16string &defaultText) override
    {
        EXPECT_EQ(title, kKeyPromptTitle);
        EXPECT_EQ(prompt, kKeyPrompt);
        ++inputBoxCount;
        if (keyAnswers.empty())
            return defaultText;
        std::u16string answer = keyAnswers.front();
        keyAnswers.pop_front();
        return answer;
    }
    void ShowErrorMessage(const std::u16string &text) override { errors.push_back(text); }
    void ShowInformationMessage(const std::u16string &text) override
    {
        informations.push_back(text);
    }
    // Text viewers record their caption and bytes but no size text.
    void ShowTextViewer(const std::u16string &title, const std::string &bytes) override
    {
        viewers.push_back({false, title, bytes, {}});
    }
    // The picture's name goes into the caption field, so tests compare both kinds of viewer the
    // same way.
    void ShowPhotoViewer(const std::string &bytes, const std::u16string &name,
                         const std::u16string &sizeText) override
    {
        viewers.push_back({true, name, bytes, sizeText});
    }
    void AttachPositionStore(const std::string &iniFileName) override
    {
        positionStore = iniFileName;
    }
    // Runs on the worker's thread. `onPost` is called before the work is queued, so a cancel made
    // there happens before this hand-over can run. The queue is changed under the lock, and the
    // waiter is woken after the lock is released.
    void PostToInterfaceThread(std::function<void()> work) override
    {
        if (onPost)
            onPost();
        {
            const std::lock_guard lock(FQueueLock);
            FQueue.push_back(std::move(work));
        }
        FQueueChanged.notify_all();
    }

    /// Runs what the worker handed over until the work has ended.
    void RunUntilWorkEnds()
    {
        // IsWorking is checked before each wait, so this returns at once when no work runs, for
        // example after a double click with nothing selected.
        while (explorer->IsWorking()) {
            std::function<void()> work;
            {
                std::unique_lock lock(FQueueLock);
                // The predicate also covers work that was posted before the wait began, as well as
                // spurious wake-ups.
                FQueueChanged.wait(lock, [this] { return !FQueue.empty(); });
                work = std::move(FQueue.front());
                FQueue.pop_front();
            }
            // Runs outside the lock, so the handed-over work can post again, and the worker can
            // keep posting, without blocking on FQueueLock.
            work();
        }
    }

    std::vector<std::string> recent;
    void SetRecentArchives(const std::vector<std::string> &paths) override { recent = paths; }

    /// Runs what was handed over so far, without waiting.
    void RunPosted()
    {
        // Drains what is queued without waiting. Items posted while one runs are run too, because
        // the queue is checked again on every pass.
        for (;;) {
            std::function<void()> work;
            {
                const std::lock_guard lock(FQueueLock);
                if (FQueue.empty())
                    return;
                work = std::move(FQueue.front());
                FQueue.pop_front();
            }
            work();
        }
    }

    // Selects the first line whose name cell equals `name`. FAIL records a fatal failure and
    // returns only from this function, so the calling test goes on with the old selection.
    void SelectLine(std::u16string_view name)
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].cells[0] == name) {
                selectedLine = static_cast<int>(i);
                return;
            }
        FAIL() << "no line " << Utf16ToUtf8(name);
    }

private:
    // An empty queue answers none, which is the same as a cancelled dialog.
    static std::optional<std::string> Next(std::deque<std::optional<std::string>> &answers)
    {
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Guards FQueue, which the worker's thread pushes to and the test thread pops from.
    std::mutex FQueueLock;
    std::condition_variable FQueueChanged;
    std::deque<std::function<void()>> FQueue;
};

// Members are built in declaration order: first the folder, then the view, then the explorer that
// uses both. They are destroyed in reverse, so the explorer, which may still have work running,
// goes before the view it posts to. The program path lies under `bin` in the temporary folder, and
// the start-up tests expect that folder as the dialogs' preset.
class ExplorerTest : public ::testing::Test
{
protected:
    // The explorer is given the view before the view knows the explorer, so the back pointer is
    // set in the body.
    ExplorerTest()
        : FExplorer(FView, FFolder / "bin/qvbexplorer")
    {
        FView.explorer = &FExplorer;
    }

    /// Writes an archive file built by `fill` and returns its path.
    std::string WriteArchiveFile(const std::string &name,
                                 const std::function<void(TQVBObject &)> &fill)
    {
        // WriteArchive builds the archive's bytes in memory, and they are then written to a disk
        // file.
        const std::string path = FFolder / name;
        WriteDiskFile(path, WriteArchive(fill));
        return path;
    }

    // Storing without compression by default makes the stored size equal the data length. For
    // example, 1536 bytes shows "1.5 kB" in both size columns and a ratio of "100.0 %".
    static void AddFile(TQVBDirectory &directory, const std::u16string &name,
                        const std::string &data, TQVBCompressionStyle style = csNoCompression)
    {
        TQVBFile *file = directory.CreateFile(name);
        file->SetCompressionStyle(style);
        file->SetData(data);
    }

    /// A double click on the selected line, and the read in the background to its end.
    void DoubleClick()
    {
        FExplorer.LVListDblClick();
        FView.RunUntilWorkEnds();
    }

    // One plain entry and one RC5 entry under the key "right", so tests can tell when a key is
    // really needed.
    std::string EncipheredArchive()
    {
        return WriteArchiveFile("secret.qvb", [](TQVBObject &archive) {
            archive.SetCryptKey("right");
            AddFile(*archive.Root(), u"plain.txt", "open text");
            AddFile(*archive.Root(), u"locked.txt", "hidden text", csCryptRC5);
        });
    }

    // Declared first, so it is destroyed last, after the explorer has stopped using any file
    // inside it.
    TTemporaryFolder FFolder{"qvb-explorer"};
    TFakeView FView;
    TExplorer FExplorer;
};

/// Long work on the worker thread (also run under ThreadSanitizer).
class ExplorerWorkThreads : public ExplorerTest
{
};

/// Entries double-clicked, read on the worker thread (also run under ThreadSanitizer).
class ExplorerReadThreads : public ExplorerTest
{
};

TEST_F(ExplorerTest, StartWithAMissingFileOpensNothingAndPresetsTheProgramFolder)
{
    // The file does not exist, so nothing opens and no error is shown; the dialogs still get their
    // folder presets.
    FExplorer.FormCreate(FFolder / "missing.qvb");
    EXPECT_EQ(FExplorer.Archive(), nullptr);
    EXPECT_TRUE(FView.errors.empty());
    EXPECT_EQ(FView.caption, u"QVB Explorer");
    EXPECT_TRUE(FView.nodes.empty());
    // The folder of the program path "bin/qvbexplorer", which is used because there is no archive
    // to take a folder from.
    EXPECT_EQ(FView.pickerPreset, FFolder / "bin");
    EXPECT_EQ(FView.openPresetFolder, FFolder / "bin");
    EXPECT_EQ(FView.savePresetFolder, FFolder / "bin");
    EXPECT_EQ(FView.status[spVersion], u"QVBExplorer v" + ApplicationVersionText() + u"     ");
    // The window's settings file was attached even though no archive opened.
    EXPECT_FALSE(FView.positionStore.empty());
}

TEST_F(ExplorerTest, StartWithAnArchiveFillsTreeAndListFoldersFirst)
{
    // Folders and files are added interleaved, to show that the list puts every folder before any
    // file whatever the order in the archive.
    const std::string path = WriteArchiveFile("three.qvb", [](TQVBObject &archive) {
        TQVBDirectory &root = *archive.Root();
        AddFile(root, u"a.txt", std::string(1536, 'a'));
        root.CreateDirectory(u"sub1")->CreateDirectory(u"deep");
        AddFile(root, u"empty.bin", "");
        root.CreateDirectory(u"sub2");
        AddFile(root, u"c.txt", "ccc");
    });
    FExplorer.FormCreate(path);
    ASSERT_NE(FExplorer.Archive(), nullptr);
    EXPECT_EQ(FView.caption, u"Explorer - " + Utf8ToUtf16(path));
    EXPECT_EQ(FView.openPresetFile, path);
    EXPECT_EQ(FView.savePresetFile, path);
    EXPECT_EQ(FView.pickerPreset, FFolder.Path());

    // tree: the root "\" with its folders depth first, expanded one level, top selected
    ASSERT_EQ(FView.nodes.size(), 4U);
    // The root's name is a single backslash, the separator of archive paths.
    EXPECT_EQ(FView.nodes[0].text, u"\\");
    EXPECT_EQ(FView.nodes[0].parent, kNoTreeNode);
    EXPECT_TRUE(FView.nodes[0].expanded);
    EXPECT_EQ(FView.nodes[0].image, eiFolderClosed);
    EXPECT_EQ(FView.nodes[0].selectedImage, eiFolderOpen);
    EXPECT_EQ(FView.nodes[1].text, u"sub1");
    EXPECT_EQ(FView.nodes[2].text, u"deep");
    // The parent is node 1, sub1: nodes are added depth first, so sub2 comes after sub1's subtree.
    EXPECT_EQ(FView.nodes[2].parent, 1);
    // Only the root is expanded; its subfolders stay closed.
    EXPECT_FALSE(FView.nodes[1].expanded);
    EXPECT_EQ(FView.nodes[3].text, u"sub2");
    EXPECT_EQ(FView.selected, 0);

    // list: 2 folders with empty size cells, then the 3 files in list order
    ASSERT_EQ(FView.lines.size(), 5U);
    // a.txt: 1536 x 5 = 7680, and 7680 / 512 gives 15 tenths, so "1.5 kB". c.txt: 3 x 5 = 15,
    // which is under 256, so it rounds down to "0.0 kB". empty.bin has an actual size of 0, so its
    // ratio is "100.0 %".
    const std::u16string expected[5][4] = {{u"sub1", u"", u"", u""},
                                           {u"sub2", u"", u"", u""},
                                           {u"a.txt", u"1.5 kB", u"1.5 kB", u"100.0 %"},
                                           {u"empty.bin", u"0.0 kB", u"0.0 kB", u"100.0 %"},
                                           {u"c.txt", u"0.0 kB", u"0.0 kB", u"100.0 %"}};
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t cell = 0; cell < 4; ++cell)
            EXPECT_EQ(FView.lines[i].cells[cell], expected[i][cell]) << i << "," << cell;
    EXPECT_EQ(FView.lines[0].imageIndex, eiFolderClosed);
    EXPECT_EQ(FView.lines[2].imageIndex, eiFile);
    // Only files are counted: the two folders are not.
    EXPECT_EQ(FView.status[spCount], u"3 Files");
    // The total is 1536 + 0 + 3 = 1539 bytes, and 1539 / 1024 gives "1.5 kB".
    EXPECT_EQ(FView.status[spTotals], u"1.5 kB uncompressed ( 1.5 kB compressed )");
    EXPECT_TRUE(FView.exportEnabled);

    // selecting a subfolder lists it; no selection leaves the list empty, export off
    FView.TreeSelect(1);
    // The selection change alone, through TVTreeChange, refilled the list with sub1's single
    // folder.
    ASSERT_EQ(FView.lines.size(), 1U);
    EXPECT_EQ(FView.lines[0].cells[0], u"deep");
    EXPECT_EQ(FView.status[spCount], u"0 Files");
    FView.TreeSelect(kNoTreeNode);
    // With no folder selected there is nothing to list or export.
    EXPECT_TRUE(FView.lines.empty());
    EXPECT_FALSE(FView.exportEnabled);
}

TEST_F(ExplorerReadThreads, KeyIsAskedOnceAtOpeningAndOnlyWhenNeeded)
{
    // The only queued key; any further prompt would act as cancelled and raise inputBoxCount.
    FView.keyAnswers = {u"right"};
    FExplorer.OpenFile(EncipheredArchive());
    EXPECT_EQ(FView.inputBoxCount, 1);
    EXPECT_EQ(FExplorer.Archive()->CryptKey(), "right");
    FView.SelectLine(u"locked.txt");
    DoubleClick();
    // Still one prompt: the read of the enciphered entry used the key given when the archive
    // opened.
    EXPECT_EQ(FView.inputBoxCount, 1);
    ASSERT_EQ(FView.viewers.size(), 1U);
    EXPECT_EQ(FView.viewers[0].bytes, "hidden text");
    EXPECT_EQ(FView.viewers[0].caption, u"locked.txt");

    const std::string plain = WriteArchiveFile(
        "plain.qvb", [](TQVBObject &archive) { AddFile(*archive.Root(), u"a.txt", "text"); });
    FExplorer.OpenFile(plain);
    FView.SelectLine(u"a.txt");
    DoubleClick();
    // The plain archive needs no key, so no new prompt was made.
    EXPECT_EQ(FView.inputBoxCount, 1);
    EXPECT_TRUE(FView.errors.empty());
}

TEST_F(ExplorerReadThreads, AWrongKeyIsSaidAndCanBeCorrected)
{
    // The first answer is taken when the archive opens; the second after the read fails.
    FView.keyAnswers = {u"wrong", u"right"};
    FExplorer.OpenFile(EncipheredArchive());
    FView.SelectLine(u"locked.txt");
    DoubleClick();
    ASSERT_EQ(FView.errors.size(), 1U);
    EXPECT_NE(FView.errors[0].find(u"locked.txt"), std::u16string::npos);
    EXPECT_NE(FView.errors[0].find(u"the entry is enciphered: is the key right?"),
              std::u16string::npos);
    // The error is shown, the key is asked again, and the read is repeated with the new key, which
    // opens the one viewer.
    EXPECT_EQ(FView.inputBoxCount, 2);
    ASSERT_EQ(FView.viewers.size(), 1U);
    EXPECT_EQ(FView.viewers[0].bytes, "hidden text");
}

TEST_F(ExplorerReadThreads, ACancelledKeyPromptLeavesTheKeyEmptyAndTheWindowWorking)
{
    FExplorer.OpenFile(EncipheredArchive()); // the prompt is cancelled: no key
    // A cancelled prompt returns its default text, which is empty, so the archive has no key.
    EXPECT_EQ(FExplorer.Archive()->CryptKey(), "");
    FView.SelectLine(u"locked.txt");
    DoubleClick(); // asks again (cancelled), fails, says so, asks once more
    EXPECT_EQ(FView.inputBoxCount, 3);
    ASSERT_EQ(FView.errors.size(), 1U);
    EXPECT_NE(FView.errors[0].find(u"Key length"), std::u16string::npos);
    EXPECT_TRUE(FView.viewers.empty());
    // the window goes on: the plain entry still opens
    FView.SelectLine(u"plain.txt");
    DoubleClick();
    ASSERT_EQ(FView.viewers.size(), 1U);
    EXPECT_EQ(FView.viewers[0].bytes, "open text");
}

TEST_F(ExplorerReadThreads, DoubleClickRules)
{
    // A help-page record whose HTML holds a Windows-1252 byte, which must reach the viewer
    // unchanged.
    THelpHTMLFile page(u"Welcome", u"s1", "<p>caf\xE9</p>", {});
    const std::string pageRecord = page.SaveToString();
    const auto fill = [&](TQVBObject &archive) {
        TQVBDirectory &root = *archive.Root();
        root.CreateDirectory(u"folder");
        AddFile(root, u"index.htm", pageRecord);
        AddFile(root, u"PHOTO.PNG", "\x89PNG not really", csFastest);
        AddFile(root, u"x.png.txt", "a text");
    };
    // The archive's name ends with ".tvh". The caption holds its path, so IsHelpPageEntry applies
    // to the ".htm" entry.
    FExplorer.OpenFile(WriteArchiveFile("book.tvh", fill));
    // Double-clicking a folder line opens no viewer.
    FView.SelectLine(u"folder");
    DoubleClick();
    EXPECT_TRUE(FView.viewers.empty());
    // With no line selected, a double click shows nothing.
    FView.selectedLine = -1;
    DoubleClick();
    EXPECT_TRUE(FView.viewers.empty());

    FView.SelectLine(u"index.htm");
    DoubleClick();
    FView.SelectLine(u"PHOTO.PNG");
    DoubleClick();
    FView.SelectLine(u"x.png.txt");
    DoubleClick();
    ASSERT_EQ(FView.viewers.size(), 3U);
    EXPECT_FALSE(FView.viewers[0].picture);
    // A help page opens as text, with the page's title added to the caption and its HTML as the
    // bytes.
    EXPECT_EQ(FView.viewers[0].caption, u"index.htm - Welcome");
    EXPECT_EQ(FView.viewers[0].bytes, "<p>caf\xE9</p>");
    EXPECT_TRUE(FView.viewers[1].picture);
    EXPECT_EQ(FView.viewers[1].caption, u"PHOTO.PNG");
    EXPECT_EQ(FView.viewers[1].bytes, "\x89PNG not really");
    // The picture's data is 15 bytes long, and the size text is built from that count.
    EXPECT_EQ(FView.viewers[1].sizeText, FormatByteSize(15, u"B"));
    EXPECT_FALSE(FView.viewers[2].picture);
    EXPECT_EQ(FView.viewers[2].caption, u"x.png.txt");

    // the same page in an archive that is not a help container opens as text
    FExplorer.OpenFile(WriteArchiveFile("book.qvb", fill));
    FView.SelectLine(u"index.htm");
    DoubleClick();
    ASSERT_EQ(FView.viewers.size(), 4U);
    EXPECT_EQ(FView.viewers[3].caption, u"index.htm");
    EXPECT_EQ(FView.viewers[3].bytes, pageRecord);
    EXPECT_TRUE(FView.errors.empty());
}

TEST_F(ExplorerReadThreads, AFileThatIsNoArchiveIsReportedAndTheWindowGoesOn)
{
    const std::string good = WriteArchiveFile(
        "good.qvb", [](TQVBObject &archive) { AddFile(*archive.Root(), u"a.txt", "text"); });
    FExplorer.OpenFile(good);
    ASSERT_FALSE(FView.nodes.empty());
    // A readable disk file that is not an archive.
    const std::string notes = FFolder / "notes.txt";
    WriteDiskFile(notes, "just some text, no archive here");
    FExplorer.OpenFile(notes);
    ASSERT_EQ(FView.errors.size(), 1U);
    EXPECT_NE(FView.errors[0].find(Utf8ToUtf16(notes)), std::u16string::npos);
    EXPECT_NE(FView.errors[0].find(u"Choose a Quillvault archive"), std::u16string::npos);
    // A failed open leaves no archive at all, not the earlier one: the tree, list and caption are
    // reset.
    EXPECT_EQ(FExplorer.Archive(), nullptr);
    EXPECT_TRUE(FView.nodes.empty());
    EXPECT_TRUE(FView.lines.empty());
    EXPECT_EQ(FView.caption, u"QVB Explorer");
    // With no archive nothing starts, so IsWorking is false and this returns at once.
    DoubleClick(); // nothing to show, nothing fails

    // A path that does not exist gives an error of its own.
    FExplorer.OpenFile(FFolder / "gone.qvb");
    ASSERT_EQ(FView.errors.size(), 2U);
    EXPECT_NE(FView.errors[1].find(u"does not exist"), std::u16string::npos);

    // After both failures, the good archive opens again normally.
    FExplorer.OpenFile(good);
    EXPECT_NE(FExplorer.Archive(), nullptr);
    EXPECT_EQ(FView.lines.size(), 1U);
}

TEST_F(ExplorerReadThreads, ADamagedEntryIsReported)
{
    // One packed entry large enough for its data to run past the damaged range.
    std::string bytes = WriteArchive([](TQVBObject &archive) {
        AddFile(*archive.Root(), u"packed.txt", Repeat("abcdefgh", 40000), csFastest);
    });
    // damage the packed entry data just after the header
    for (std::size_t i = 40; i < 80; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    const std::string path = FFolder / "damaged.qvb";
    WriteDiskFile(path, bytes);
    FExplorer.OpenFile(path);
    ASSERT_NE(FExplorer.Archive(), nullptr);
    FView.SelectLine(u"packed.txt");
    DoubleClick();
    ASSERT_EQ(FView.errors.size(), 1U);
    EXPECT_NE(FView.errors[0].find(u"packed.txt"), std::u16string::npos);
    // The archive has no key, so the damage must not be reported as a wrong key, and no key is
    // asked.
    EXPECT_EQ(FView.errors[0].find(u"enciphered"), std::u16string::npos);
    EXPECT_TRUE(FView.viewers.empty());
    EXPECT_EQ(FView.inputBoxCount, 0);
}

TEST_F(ExplorerReadThreads, AnEntryIsReadInTheBackgroundAndItsViewerOpensWhenTheReadEnds)
{
    FExplorer.OpenFile(WriteArchiveFile("big.qvb", [](TQVBObject &archive) {
        AddFile(*archive.Root(), u"big.txt", Repeat("0123456789abcdef", 16 << 20), csFastest);
        AddFile(*archive.Root(), u"small.txt", "small");
    }));
    const std::u16string totals = FView.status[spTotals];
    FView.SelectLine(u"big.txt");
    // The second entry, small.txt, is not used: it only makes the list hold more than one line.
    FExplorer.LVListDblClick();
    // the handler has returned: the window goes on while the entry is read
    EXPECT_TRUE(FExplorer.IsWorking());
    EXPECT_TRUE(FView.viewers.empty());
    // While the read runs, the totals panel names the entry; it is restored once the read ends.
    EXPECT_EQ(FView.status[spTotals], u"Reading big.txt...");
    // A read does not set the working state, so the archive commands stay available.
    EXPECT_FALSE(FView.working); // no Cancel button, the commands stay on
    FExplorer.LVListDblClick();  // a second double click during the read is ignored
    FView.RunUntilWorkEnds();
    ASSERT_EQ(FView.viewers.size(), 1U);
    EXPECT_EQ(FView.viewers[0].bytes.size(), 16U << 20);
    EXPECT_EQ(FView.status[spTotals], totals);
    // Anything still queued opens no second viewer, which shows that the ignored double click
    // started nothing.
    FView.RunPosted();
    EXPECT_EQ(FView.viewers.size(), 1U);
}

TEST_F(ExplorerReadThreads, ClosingTheArchiveOrEscapeStopsTheReadAndNothingOpens)
{
    const auto fill = [](TQVBObject &archive) {
        AddFile(*archive.Root(), u"big.txt", Repeat("0123456789abcdef", 16 << 20), csFastest);
    };
    const std::string first = WriteArchiveFile("first.qvb", fill);
    const std::string second = WriteArchiveFile("second.qvb", fill);
    FExplorer.OpenFile(first);
    FView.SelectLine(u"big.txt");
    FExplorer.LVListDblClick();
    // OpenFile stops the running read and waits for it before closing the old archive.
    FExplorer.OpenFile(second); // the archive closes: the read stops first
    EXPECT_FALSE(FExplorer.IsWorking());
    EXPECT_EQ(FExplorer.ArchiveFileName(), second);
    EXPECT_EQ(FView.lines.size(), 1U);
    // Hand-overs from the stopped read find their work gone and show nothing.
    FView.RunPosted(); // whatever the stopped read handed over reaches nothing
    EXPECT_TRUE(FView.viewers.empty());
    EXPECT_TRUE(FView.errors.empty());

    const std::u16string totals = FView.status[spTotals];
    FView.SelectLine(u"big.txt");
    FExplorer.LVListDblClick();
    // CancelWork is what Esc does.
    FExplorer.CancelWork(); // Esc
    FView.RunUntilWorkEnds();
    FView.RunPosted();
    EXPECT_TRUE(FView.viewers.empty());
    EXPECT_TRUE(FView.errors.empty());
    // A cancelled read restores the totals panel to its earlier text.
    EXPECT_EQ(FView.status[spTotals], totals);

    // the window goes on: the next double click opens the entry
    DoubleClick();
    EXPECT_EQ(FView.viewers.size(), 1U);
}

TEST_F(ExplorerReadThreads, AReadThatWasAskedToStopRaisesCancelled)
{
    const auto archive = TQVBObject::Create(WriteArchiveFile("one.qvb", [](TQVBObject &a) {
        AddFile(*a.Root(), u"a.txt", Repeat("text ", 500000), csFastest);
    }));
    std::atomic<bool> cancel{false};
    // Without a cancel request the whole entry is decoded.
    EXPECT_EQ(ReadEntryData(*archive->Root()->GetFiles(0), cancel), Repeat("text ", 500000));
    cancel = true;
    // `cancel` is already set, so ReadEntryData raises before it decodes anything.
    EXPECT_THROW(ReadEntryData(*archive->Root()->GetFiles(0), cancel), EWorkCancelled);
}

TEST_F(ExplorerWorkThreads, CreateStoresAFolderInTheBackgroundAndOpensIt)
{
    WriteDiskFile(FFolder / "src/a.txt", Repeat("hello ", 30000));
    WriteDiskFile(FFolder / "src/sub/b.bin", Noise(5000));
    const std::string target = FFolder / "new.qvb";
    FView.folderAnswers = {FFolder / "src"};
    FView.saveAnswers = {target};
    // Asks for the folder first and then for the target, from the two queued answers.
    FExplorer.MICreateANewClick();
    // The working state and the busy cursor are set before the handler returns.
    EXPECT_TRUE(FView.working);
    EXPECT_TRUE(FView.busy);
    FView.RunUntilWorkEnds();
    EXPECT_FALSE(FView.working);
    EXPECT_FALSE(FView.busy);
    EXPECT_TRUE(FView.errors.empty());
    ASSERT_NE(FExplorer.Archive(), nullptr);
    EXPECT_EQ(FView.caption, u"Explorer - " + Utf8ToUtf16(target));
    // The created archive opened with the folder "sub" listed before a.txt.
    ASSERT_EQ(FView.lines.size(), 2U);
    EXPECT_EQ(FView.lines[0].cells[0], u"sub");
    EXPECT_EQ(FView.lines[1].cells[0], u"a.txt");
    // The root and "sub".
    EXPECT_EQ(FView.nodes.size(), 2U);
    // progress reached panel 1 in the progress format
    bool sawProgress = false;
    // " bytes ( " is part of CompressionProgressText's format, so any progress report that reached
    // the totals panel contains it.
    for (const std::u16string &text : FView.statusHistory)
        sawProgress = sawProgress || text.find(u" bytes ( ") != std::u16string::npos;
    EXPECT_TRUE(sawProgress);
    FView.SelectLine(u"a.txt");
    DoubleClick();
    ASSERT_EQ(FView.viewers.size(), 1U);
    EXPECT_EQ(FView.viewers[0].bytes, Repeat("hello ", 30000));
}

TEST_F(ExplorerWorkThreads, EntriesThatCannotBeStoredAreToldAfterCreation)
{
    WriteDiskFile(FFolder / "src/good.txt", "good");
    // A directory link to its own parent, which cannot be stored and so must be left out with a
    // warning.
    fs::create_directory_symlink(FFolder / "src", FFolder / "src/loop");
    FView.folderAnswers = {FFolder / "src"};
    FView.saveAnswers = {FFolder / "out.qvb"};
    FExplorer.MICreateANewClick();
    FView.RunUntilWorkEnds();
    // A left-out entry is not an error: creation succeeds and reports it afterwards.
    EXPECT_TRUE(FView.errors.empty());
    ASSERT_NE(FExplorer.Archive(), nullptr);
    ASSERT_EQ(FView.informations.size(), 1U);
    // The information names how many entries were left out, and which.
    EXPECT_NE(FView.informations[0].find(u"without 1 entry"), std::u16string::npos);
    EXPECT_NE(FView.informations[0].find(u"loop"), std::u16string::npos);
    ASSERT_EQ(FView.lines.size(), 1U);
    EXPECT_EQ(FView.lines[0].cells[0], u"good.txt");
}

TEST_F(ExplorerWorkThreads, ACancelledCreationLeavesNothingAndKeepsAnExistingFile)
{
    // 16 bytes x 2^19 = 8 MiB, large enough that compressing it posts progress before it ends.
    WriteDiskFile(FFolder / "src/big.bin", Repeat("0123456789abcdef", 1 << 19)); // 8 MiB
    const std::string target = FFolder / "kept.qvb";
    WriteDiskFile(target, "the old file");
    FView.folderAnswers = {FFolder / "src"};
    FView.saveAnswers = {target};
    // onPost runs before the hand-over is queued, so the cancel request comes before any report
    // can be shown.
    FView.onPost = [this] { FExplorer.CancelWork(); }; // at the first progress report
    FExplorer.MICreateANewClick();
    FView.RunUntilWorkEnds();
    EXPECT_TRUE(FView.errors.empty()) << Utf16ToUtf8(FView.errors.at(0));
    EXPECT_EQ(FExplorer.Archive(), nullptr);
    // Cancelling is told on the totals panel, not as an error.
    EXPECT_NE(FView.status[spTotals].find(u"cancelled"), std::u16string::npos);
    // The existing target keeps its old contents.
    EXPECT_EQ(ReadDiskFile(target), "the old file");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(FFolder.Path()))
        ++files;
    // Only src and the old file are left, so the temporary file written beside the target was
    // removed.
    EXPECT_EQ(files, 2U); // src and the old file: no temporary left
}

// Uses no fixture, so the explorer can go out of scope while its creation is running.
TEST(ExplorerCloseThreads, ClosingTheWindowDuringCreationCancelsItFirst)
{
    TTemporaryFolder folder("qvb-explorer-close");
    WriteDiskFile(folder / "src/big.bin", Repeat("0123456789abcdef", 1 << 19));
    WriteDiskFile(folder / "kept.qvb", "the old file");
    TFakeView view;
    // The worker holds at its first progress report until the window is going, so the
    // creation cannot finish before the close however fast the machine is.
    std::atomic<bool> closing = false;
    std::atomic<bool> held = false;
    // Holds only the first hand-over. `held` tells whether the worker ever reached a report.
    view.onPost = [&] {
        if (held.exchange(true))
            return;
        // Waits until the scope is about to end, and then 50 ms more, so the explorer's
        // destruction has started before the worker goes on.
        while (!closing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the close has begun
    };
    {
        TExplorer explorer(view, folder / "bin/qvbexplorer");
        view.explorer = &explorer;
        view.folderAnswers = {folder / "src"};
        view.saveAnswers = {folder / "kept.qvb"};
        explorer.MICreateANewClick();
        EXPECT_TRUE(explorer.IsWorking());
        closing = true;
    } // the window goes: the work is cancelled and waited for
    // The worker did reach its first report, so the destruction really did meet running work.
    EXPECT_TRUE(held);
    EXPECT_EQ(ReadDiskFile(folder / "kept.qvb"), "the old file");
    // src and the old file: the destruction cancelled the creation and waited for it, and no
    // temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

TEST_F(ExplorerWorkThreads, AFailedCreationIsReportedAndLeavesNoFile)
{
    // A folder that does not exist, so storing it fails.
    FView.folderAnswers = {FFolder / "no such folder"};
    FView.saveAnswers = {FFolder / "out.qvb"};
    FExplorer.MICreateANewClick();
    FView.RunUntilWorkEnds();
    ASSERT_EQ(FView.errors.size(), 1U);
    // The error names the target.
    EXPECT_NE(FView.errors[0].find(u"out.qvb"), std::u16string::npos);
    EXPECT_FALSE(fs::exists(FFolder / "out.qvb"));
    // The temporary folder is empty: no target, no temporary file, and the missing source folder
    // was not created.
    EXPECT_EQ(std::distance(fs::directory_iterator(FFolder.Path()), fs::directory_iterator()), 0);
    EXPECT_FALSE(FView.busy);

    // a cancelled dialog starts nothing
    FView.folderAnswers = {FFolder.Path()};
    // A folder is answered but no target is queued, so the save dialog acts as cancelled and no
    // work starts.
    FExplorer.MICreateANewClick();
    EXPECT_FALSE(FExplorer.IsWorking());
}

TEST_F(ExplorerWorkThreads, ExportOfTheRootRecreatesTheWholeTree)
{
    FExplorer.OpenFile(WriteArchiveFile("tree.qvb", [](TQVBObject &archive) {
        TQVBDirectory &root = *archive.Root();
        AddFile(root, u"top.txt", "top", csDeflate);
        TQVBDirectory *sub = root.CreateDirectory(u"sub");
        AddFile(*sub, u"inner.txt", "inner", csLZMA);
        sub->CreateDirectory(u"empty");
    }));
    const std::string out = FFolder / "out";
    FView.folderAnswers = {out};
    // Exports the selected tree node, here the root, into the folder chosen in the picker.
    FExplorer.ACExportFolderExecute();
    FView.RunUntilWorkEnds();
    EXPECT_TRUE(FView.errors.empty());
    ASSERT_EQ(FView.informations.size(), 1U);
    EXPECT_EQ(FView.informations[0], u"Done.");
    EXPECT_EQ(ReadDiskFile(out + "/top.txt"), "top");
    EXPECT_EQ(ReadDiskFile(out + "/sub/inner.txt"), "inner");
    EXPECT_TRUE(fs::is_directory(out + "/sub/empty"));
}

TEST_F(ExplorerWorkThreads, ACancelledExportLeavesOnlyCompleteFiles)
{
    FExplorer.OpenFile(WriteArchiveFile("many.qvb", [](TQVBObject &archive) {
        for (int i = 0; i < 50; ++i)
            AddFile(*archive.Root(), u"f" + Utf8ToUtf16(std::to_string(i)), Repeat("x", 1000));
    }));
    const std::string out = FFolder / "out";
    FView.folderAnswers = {out};
    // Cancels at the first hand-over, before the export can write all 50 files.
    FView.onPost = [this] { FExplorer.CancelWork(); };
    FExplorer.ACExportFolderExecute();
    FView.RunUntilWorkEnds();
    EXPECT_TRUE(FView.informations.empty());
    EXPECT_NE(FView.status[spTotals].find(u"cancelled"), std::u16string::npos);
    int written = 0;
    // Every file that was written holds its complete data.
    for (const auto &entry : fs::directory_iterator(out)) {
        EXPECT_EQ(ReadDiskFile(entry.path().string()), Repeat("x", 1000)) << entry.path();
        ++written;
    }
    // The cancel took effect before the end.
    EXPECT_LT(written, 50);
}

TEST_F(ExplorerWorkThreads, AnExportThatCannotWriteIsReported)
{
    FExplorer.OpenFile(WriteArchiveFile(
        "one.qvb", [](TQVBObject &archive) { AddFile(*archive.Root(), u"a.txt", "a"); }));
    const std::string blocker = FFolder / "a file";
    // A file standing where the target folder should be, so the folder cannot be written.
    WriteDiskFile(blocker, "not a folder");
    FView.folderAnswers = {blocker};
    FExplorer.ACExportFolderExecute();
    FView.RunUntilWorkEnds();
    ASSERT_EQ(FView.errors.size(), 1U);
    // The error names the path that could not be written.
    EXPECT_NE(FView.errors[0].find(Utf8ToUtf16(blocker)), std::u16string::npos);
    EXPECT_TRUE(FView.informations.empty());
    // A failed export leaves the archive open.
    EXPECT_NE(FExplorer.Archive(), nullptr);
}

TEST_F(ExplorerReadThreads, TheFilterShowsTheFittingEntriesOfTheFolderAndCountsThem)
{
    FExplorer.OpenFile(WriteArchiveFile("filter.qvb", [](TQVBObject &archive) {
        TQVBDirectory &root = *archive.Root();
        root.CreateDirectory(u"pictures");
        root.CreateDirectory(u"texts");
        // 2048 bytes; with no compression this is "2.0 kB" in both totals.
        AddFile(root, u"Logo.PNG", std::string(2048, 'p'));
        AddFile(root, u"readme.txt", std::string(1024, 'r'));
        AddFile(root, u"photo.png.txt", "t");
    }));
    const auto names = [&] {
        std::vector<std::u16string> shown;
        for (const TExplorerListLine &line : FView.lines)
            shown.push_back(line.cells[0]);
        return shown;
    };
    // A wildcard matches the whole name with case ignored, so "photo.png.txt" does not match.
    FExplorer.SetListFilter(u"*.png");
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Logo.PNG"}));
    EXPECT_EQ(FView.status[spCount], u"1 Files");
    // The count and the totals cover only the lines the filter shows.
    EXPECT_EQ(FView.status[spTotals], u"2.0 kB uncompressed ( 2.0 kB compressed )");
    FExplorer.SetListFilter(u"PNG"); // plain text: names that hold it, folders too
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Logo.PNG", u"photo.png.txt"}));
    // Every name that holds "t": both folders, still listed first, then the two files; Logo.PNG
    // has none.
    FExplorer.SetListFilter(u"t");
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"pictures", u"texts", u"readme.txt",
                                                    u"photo.png.txt"}));
    // a double click still opens the right entry of a filtered list
    FView.SelectLine(u"readme.txt");
    // The line's data still refers to its entry, so a filtered list opens the right one.
    DoubleClick();
    ASSERT_EQ(FView.viewers.size(), 1U);
    EXPECT_EQ(FView.viewers[0].bytes, std::string(1024, 'r'));
    FExplorer.SetListFilter(u"");
    // An empty filter shows every line again.
    EXPECT_EQ(FView.lines.size(), 5U);
    EXPECT_EQ(FView.status[spCount], u"3 Files");
}

TEST_F(ExplorerWorkThreads, FindInArchiveListsEntriesAndChoosingOneShowsItInItsFolder)
{
    FExplorer.OpenFile(WriteArchiveFile("find.qvb", [](TQVBObject &archive) {
        TQVBDirectory &root = *archive.Root();
        AddFile(root, u"top.png", "1");
        TQVBDirectory *docs = root.CreateDirectory(u"docs");
        AddFile(*docs, u"guide.txt", "2");
        TQVBDirectory *img = docs->CreateDirectory(u"img");
        AddFile(*img, u"a.txt", "3");
        AddFile(*img, u"b.PNG", "4");
    }));
    // Hides b.PNG's list line, so that ShowFoundEntry has to clear the filter.
    FExplorer.SetListFilter(u"*.txt");
    std::shared_ptr<const TFindResults> found;
    // FindInArchive returns true when the search starts. The callback gets the results once the
    // work ends.
    ASSERT_TRUE(FExplorer.FindInArchive(u"*.png", [&](auto results) { found = results; }));
    EXPECT_TRUE(FView.working);
    FView.RunUntilWorkEnds();
    EXPECT_FALSE(FView.working);
    EXPECT_EQ(FView.status[spTotals], u"0.0 kB uncompressed ( 0.0 kB compressed )");
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->entries.size(), 2U);
    // Folder paths are written with backslashes from the root, as the tree names it.
    EXPECT_EQ(found->FolderPathOf(found->entries[1]), u"\\docs\\img");

    // choosing b.PNG selects \docs\img in the tree and b.PNG in its list; the filter that
    // hid it is cleared, in the box too
    FExplorer.ShowFoundEntry(found->entries[1]);
    ASSERT_NE(FView.selected, kNoTreeNode);
    EXPECT_EQ(FView.nodes[static_cast<std::size_t>(FView.selected)].text, u"img");
    // Clearing the filter also updates the filter box, through ShowListFilter.
    EXPECT_EQ(FView.filterShown, u"");
    ASSERT_EQ(FView.lines.size(), 2U);
    // ListSelectData selected the found entry's line in the refilled list.
    ASSERT_GE(FView.selectedLine, 0);
    EXPECT_EQ(FView.lines[static_cast<std::size_t>(FView.selectedLine)].cells[0], u"b.PNG");
    DoubleClick();
    ASSERT_EQ(FView.viewers.size(), 1U);
    EXPECT_EQ(FView.viewers[0].bytes, "4");

    // a folder result selects the folder's line in its parent
    ASSERT_TRUE(FExplorer.FindInArchive(u"img", [&](auto results) { found = results; }));
    FView.RunUntilWorkEnds();
    ASSERT_EQ(found->entries.size(), 1U);
    FExplorer.ShowFoundEntry(found->entries[0]);
    // A folder result selects its parent in the tree and its own line in the parent's list.
    EXPECT_EQ(FView.nodes[static_cast<std::size_t>(FView.selected)].text, u"docs");
    EXPECT_EQ(FView.lines[static_cast<std::size_t>(FView.selectedLine)].cells[0], u"img");

    // results of an archive that was closed are dropped by their holder when it closes
    int closings = 0;
    // Each handler runs when an archive closes.
    FExplorer.AddArchiveClosingHandler([&] { ++closings; });
    FExplorer.OpenFile(FFolder / "find.qvb");
    // Reopening closes the current archive first, so the handler runs once.
    EXPECT_EQ(closings, 1);
}

TEST_F(ExplorerWorkThreads, ACancelledFindGivesNoResults)
{
    FExplorer.OpenFile(WriteArchiveFile(
        "one.qvb", [](TQVBObject &archive) { AddFile(*archive.Root(), u"a.txt", "a"); }));
    bool called = false;
    ASSERT_TRUE(FExplorer.FindInArchive(u"a", [&](auto) { called = true; }));
    // Only one search can run at a time; the second call starts nothing and returns false.
    EXPECT_FALSE(FExplorer.FindInArchive(u"a", [&](auto) { called = true; })); // one at a time
    FExplorer.CancelWork();
    FView.RunUntilWorkEnds();
    // cancelled before its end was handed over: nothing is shown, even if it had finished
    EXPECT_FALSE(called);
    EXPECT_TRUE(FView.errors.empty());
}

TEST_F(ExplorerWorkThreads, FoldersDroppedOnTheWindowBecomeOneArchive)
{
    WriteDiskFile(FFolder / "one/a.txt", "a");
    WriteDiskFile(FFolder / "two/deep/b.txt", "b");
    const std::string target = FFolder / "dropped.qvb";
    FView.saveAnswers = {target};
    // The trailing slash of "two/" is stripped, so its folder is still named "two".
    FExplorer.CreateFromFolders({FFolder / "one", FFolder / "two/"});
    FView.RunUntilWorkEnds();
    ASSERT_NE(FExplorer.Archive(), nullptr);
    EXPECT_EQ(FExplorer.ArchiveFileName(), target);
    ASSERT_NE(FExplorer.Archive()->GetFile(u"\\one\\a.txt"), nullptr);
    // Several folders each become a folder of the root, named as on the disk.
    EXPECT_EQ(FExplorer.Archive()->GetFile(u"\\two\\deep\\b.txt")->GetData(), "b");

    // one folder is stored into the root, as File, Create a New QVB... does
    FView.saveAnswers = {FFolder / "single.qvb"};
    FExplorer.CreateFromFolders({FFolder / "two"});
    FView.RunUntilWorkEnds();
    ASSERT_NE(FExplorer.Archive(), nullptr);
    // A single folder is stored straight into the root, without a folder of its own.
    EXPECT_NE(FExplorer.Archive()->GetFile(u"\\deep\\b.txt"), nullptr);
}

TEST_F(ExplorerTest, OpenRecentListsOpenedArchivesAndDropsThoseThatFail)
{
    std::map<std::u16string, std::u16string> settings;
    // The settings are a map reached through the get and set callbacks. The third callback decides
    // whether a listed path is still shown.
    TRecentArchives recent([&](std::u16string_view key) { return settings[std::u16string(key)]; },
                           [&](std::u16string_view key, std::u16string_view value) {
                               settings[std::u16string(key)] = value;
                           },
                           [](const std::string &path) { return fs::is_regular_file(path); });
    const auto one = [](TQVBObject &archive) { AddFile(*archive.Root(), u"a.txt", "a"); };
    const std::string first = WriteArchiveFile("first.qvb", one);
    const std::string second = WriteArchiveFile("second.tvh", one);
    const std::string broken = FFolder / "broken.qvb";
    WriteDiskFile(broken, "no archive");
    // Listed before, as the "File1" key, while it is no archive.
    settings[u"File1"] = Utf8ToUtf16(broken); // listed before it was damaged
    FExplorer.AttachRecentArchives(recent);
    // Attaching reads the list, and the damaged file still exists, so it is listed.
    EXPECT_EQ(FView.recent, std::vector<std::string>{broken});

    FExplorer.OpenFile(first);
    FExplorer.OpenFile(second);
    // Each opened archive goes to the front, newest first.
    EXPECT_EQ(FView.recent, (std::vector<std::string>{second, first, broken}));
    // The newest archive is written as "File1".
    EXPECT_EQ(settings[u"File1"], Utf8ToUtf16(second));
    // Indexes count from 0, so 2 is the third entry, the broken file; the failed open removes it
    // from the list.
    FExplorer.OpenRecentArchive(2); // fails to open: says so and leaves the list
    EXPECT_EQ(FView.errors.size(), 1U);
    EXPECT_EQ(FView.recent, (std::vector<std::string>{second, first}));
    FExplorer.OpenRecentArchive(1);
    EXPECT_EQ(FExplorer.ArchiveFileName(), first);
    // Opening an entry from the list moves it to the front.
    EXPECT_EQ(FView.recent, (std::vector<std::string>{first, second}));
    FExplorer.OpenRecentArchive(7); // past the end: nothing
    EXPECT_EQ(FExplorer.ArchiveFileName(), first);

    // a file deleted since drops out when the list is read again
    fs::remove(second);
    // Reading the list again drops any path that the exists check now rejects.
    FExplorer.RefreshRecentArchives();
    EXPECT_EQ(FView.recent, std::vector<std::string>{first});
}

TEST_F(ExplorerTest, ReloadShowsTheArchiveAgainAndParentFolderGoesUp)
{
    const std::string path = WriteArchiveFile("tree.qvb", [](TQVBObject &archive) {
        // Nodes are added depth first, so the root is 0, "a" is 1 and "b" is 2.
        archive.Root()->CreateDirectory(u"a")->CreateDirectory(u"b");
        AddFile(*archive.Root(), u"x.txt", "x");
    });
    FExplorer.OpenFile(path);
    FView.TreeSelect(2); // \a\b
    FExplorer.GoToParentFolder();
    EXPECT_EQ(FView.selected, 1);
    // Going up lists "a", whose only line is the folder "b".
    EXPECT_EQ(FView.lines.at(0).cells[0], u"b");
    FExplorer.GoToParentFolder();
    EXPECT_EQ(FView.selected, 0);
    // The root has no parent, so the selection stays.
    FExplorer.GoToParentFolder(); // the root has none
    EXPECT_EQ(FView.selected, 0);

    // the file changed on disk: F5 shows what it holds now
    WriteDiskFile(
        path, WriteArchive([](TQVBObject &archive) { AddFile(*archive.Root(), u"new.txt", "n"); }));
    // Rereads the file at the same path and fills the tree and list again.
    FExplorer.Reload();
    ASSERT_EQ(FView.lines.size(), 1U);
    EXPECT_EQ(FView.lines[0].cells[0], u"new.txt");
    EXPECT_EQ(FView.caption, u"Explorer - " + Utf8ToUtf16(path));
}

TEST_F(ExplorerTest, ExitTerminates)
{
    // The Exit menu item ends the program through the view.
    FExplorer.MIExitClick();
    EXPECT_TRUE(FView.terminated);
}

} // namespace
} // namespace qvb
