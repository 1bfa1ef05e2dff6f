// An archive written to a file: nothing replaces the destination until Finish, and an
// archive given up on (an error unwinding, a failed write, Abandon) leaves no file behind.
#include "archive/QVBArchive.h"
#include "testsupport/UTestFiles.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvb {
namespace {

namespace fs = std::filesystem;

class QVBSafeWriter : public ::testing::Test
{
protected:
    QVBSafeWriter() { WriteDiskFile(FTarget, "old archive"); }

    /// Names in the folder other than the destination.
    std::vector<std::string> Others() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(FFolder.Path()))
            if (entry.path().filename() != "a.qvb")
                names.push_back(entry.path().filename().string());
        return names;
    }

    const TTemporaryFolder FFolder{"qvb-safe-writer"};
    const std::string FTarget = FFolder.Path() + "/a.qvb";
};

// A source that fails in the middle of an entry, as a file being read can.
class TFailingStream final : public TStream
{
public:
    std::int64_t Read(void * /*buffer*/, std::int64_t /*count*/) override
    {
        throw EReadError("Stream read error");
    }
    std::int64_t Write(const void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
    std::int64_t Seek(std::int64_t /*offset*/, TSeekOrigin /*origin*/) override { return 0; }
    std::int64_t Size() override { return 100000; }
};

TEST_F(QVBSafeWriter, DestinationReplacedOnlyAtFinish)
{
    ::chmod(FTarget.c_str(), 0640);
    auto archive = TQVBObject::CreateNew(FTarget);
    archive->Root()->CreateFile(u"a.txt")->SetData(std::string(100000, 'a'));
    EXPECT_EQ(ReadDiskFile(FTarget), "old archive");
    ASSERT_EQ(Others().size(), 1u);
    EXPECT_EQ(Others()[0].rfind(".a.qvb.", 0), 0u) << Others()[0];
    archive->Finish();
    EXPECT_TRUE(Others().empty());
    archive.reset();

    auto read = TQVBObject::Create(FTarget);
    EXPECT_EQ(read->GetFile(u"a.txt")->GetData(), std::string(100000, 'a'));
    EXPECT_EQ(fs::status(FTarget).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(QVBSafeWriter, DestroyedWithoutFailureFinishes)
{
    TQVBObject::CreateNew(FTarget)->Root()->CreateFile(u"x")->SetData("x");
    EXPECT_EQ(TQVBObject::Create(FTarget)->GetFile(u"x")->GetData(), "x");
    EXPECT_TRUE(Others().empty());
}

TEST_F(QVBSafeWriter, UnwindingKeepsTheOldFile)
{
    EXPECT_THROW(
        {
            auto archive = TQVBObject::CreateNew(FTarget);
            archive->Root()->CreateFile(u"a.txt")->SetData("complete");
            throw std::runtime_error("cancelled");
        },
        std::runtime_error);
    EXPECT_EQ(ReadDiskFile(FTarget), "old archive");
    EXPECT_TRUE(Others().empty());
}

TEST_F(QVBSafeWriter, FailedWriteCaughtThenDestroyedKeepsTheOldFile)
{
    {
        auto archive = TQVBObject::CreateNew(FTarget);
        archive->Root()->CreateFile(u"a.txt")->SetData("complete");
        TFailingStream failing;
        TQVBFile *broken = archive->Root()->CreateFile(u"b.bin");
        broken->SetCompressionStyle(csFastest);
        EXPECT_THROW(broken->WriteFromStream(failing), EReadError);
    } // destroyed after the error was handled: nothing is renamed into place
    EXPECT_EQ(ReadDiskFile(FTarget), "old archive");
    EXPECT_TRUE(Others().empty());
}

TEST_F(QVBSafeWriter, AbandonRemovesTheTemporaryFile)
{
    auto archive = TQVBObject::CreateNew(FTarget);
    TQVBFile *file = archive->Root()->CreateFile(u"a.txt");
    file->SetData("one");
    archive->Abandon();
    EXPECT_TRUE(Others().empty());
    EXPECT_THROW(archive->Root()->CreateFile(u"b")->SetData("two"), EQVBException);
    archive->Finish();
    archive.reset();
    EXPECT_EQ(ReadDiskFile(FTarget), "old archive");
    EXPECT_TRUE(Others().empty());
}

TEST_F(QVBSafeWriter, LinksAreKeptAndOnlyRegularFilesReplaced)
{
    const std::string link = FFolder.Path() + "/link.qvb";
    fs::create_symlink("a.qvb", link);
    TQVBObject::CreateNew(link)->Finish();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(TQVBObject::Create(FTarget)->QVBVersion(), "QVBv1.01");

    const std::string folder = FFolder.Path() + "/folder";
    fs::create_directory(folder);
    try {
        TQVBObject::CreateNew(folder);
        ADD_FAILURE() << "a folder was accepted";
    } catch (const EFCreateError &e) {
        EXPECT_NE(std::string(e.what()).find("folder: is a folder: an archive is written only to "
                                             "a new or a regular file"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(TQVBObject::CreateNew(FFolder.Path() + "/missing/a.qvb"), EFCreateError);
}

// A disk that fills up while the directory is written (a file size limit stands in for
// it, in a child process so the limit stays there): Finish raises, the old file stays.
TEST_F(QVBSafeWriter, FailedFinishKeepsTheOldFile)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        auto archive = TQVBObject::CreateNew(FTarget);
        TQVBFile *file = archive->Root()->CreateFile(u"a");
        file->SetCompressionStyle(csNoCompression);
        file->SetData(std::string(200000, 'a')); // still in the stream's buffer
        const rlimit limit{5000, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 1;
        try {
            archive->Finish();
        } catch (const EStreamError &) {
            code = archive->WriteErrorCode() == EFBIG ? 0 : 2;
        }
        archive.reset();
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadDiskFile(FTarget), "old archive");
    EXPECT_TRUE(Others().empty());
}

} // namespace
} // namespace qvb
