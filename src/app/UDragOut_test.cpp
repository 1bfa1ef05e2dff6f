// The drag-out folder: complete files in a private folder that goes at the end.
#include "app/UDragOut.h"
#include "app/UExplorerJobs.h"
#include "testsupport/UTestArchives.h"
#include "testsupport/UTestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qvb {
namespace {

namespace fs = std::filesystem;

TEST(DragOut, ExtractsIntoAPrivateFolderRemovedAtTheEnd)
{
    TTemporaryFolder parent{"qvb-drag"};
    const auto archive = TQVBObject::CreateFromString(WriteArchive([](TQVBObject &a) {
        a.Root()->CreateFile(u"a b.txt")->SetData("alpha");
        a.Root()->CreateDirectory(u"sub")->CreateFile(u"in.txt")->SetData("inner");
        a.Root()->CreateFile(u"many")->SetData("m");
    }));
    TQVBDirectory &root = *archive->Root();
    std::string privateFolder;
    {
        TDragOutFolder drag(parent.Path());
        const std::vector<std::string> paths =
            drag.Extract({{root.GetDirectories(0)}, {root.GetFiles(0)}});
        privateFolder = drag.Path();
        ASSERT_EQ(paths.size(), 2U);
        EXPECT_EQ(ReadDiskFile(paths[0] + "/in.txt"), "inner");
        EXPECT_EQ(ReadDiskFile(paths[1]), "alpha");
        EXPECT_EQ(fs::path(paths[1]).filename(), "a b.txt");
        struct stat info
        {
        };
        ASSERT_EQ(::stat(privateFolder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700U); // no other user sees what is dragged
        // a second drag of the same names goes to a folder of its own
        const std::vector<std::string> again = drag.Extract({{}, {root.GetFiles(0)}});
        EXPECT_NE(again[0], paths[1]);
        EXPECT_EQ(ReadDiskFile(paths[1]), "alpha");

        // a cancelled drag leaves nothing behind in its folder
        EXPECT_THROW(drag.Extract({{}, {root.GetFiles(0), root.GetFiles(1)}},
                                  [](const TQVBFile &file) {
                                      if (file.Name() == u"many")
                                          throw EWorkCancelled();
                                  }),
                     EWorkCancelled);
        EXPECT_FALSE(fs::exists(privateFolder + "/3"));
    }
    EXPECT_FALSE(fs::exists(privateFolder));
}

TEST(DragOut, FileUrlsAreEscaped)
{
    EXPECT_EQ(FileUrl("/tmp/a b/\xC3\xA9t\xC3\xA9#1%.txt"),
              "file:///tmp/a%20b/%C3%A9t%C3%A9%231%25.txt");
}

} // namespace
} // namespace qvb
