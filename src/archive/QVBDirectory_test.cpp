#include "archive/QVBArchive.h"
#include "testsupport/UTestArchives.h"

#include <gtest/gtest.h>
#include <type_traits>

namespace qvb {
namespace {

// Nodes are made and destroyed only by their owners: outside destruction does not
// compile, and the key their constructors take is out of reach.
static_assert(!std::is_destructible_v<TQVBFile>);
static_assert(!std::is_destructible_v<TQVBDirectory>);
static_assert(!std::is_default_constructible_v<TQVBNodeKey>);

class QVBArchiveTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FArchive = TQVBObject::CreateNew(FStream);
        TQVBDirectory *root = FArchive->Root();
        FDocs = root->CreateDirectory(u"docs");
        FImg = FDocs->CreateDirectory(u"img");
        FPicture = FImg->CreateFile(u"x.png");
        FFirst = root->CreateFile(u"a.txt");
        FSecond = root->CreateFile(u"a.txt");
        FAccent = root->CreateFile(u"\u00E9t\u00E9.txt");
    }
    TBlockStringStream FStream;
    std::unique_ptr<TQVBObject> FArchive;
    TQVBDirectory *FDocs = nullptr;
    TQVBDirectory *FImg = nullptr;
    TQVBFile *FPicture = nullptr;
    TQVBFile *FFirst = nullptr;
    TQVBFile *FSecond = nullptr;
    TQVBFile *FAccent = nullptr;
};

TEST_F(QVBArchiveTree, NamesMatchIgnoringCase)
{
    TQVBDirectory *root = FArchive->Root();
    EXPECT_EQ(root->FileByName(u"A.TXT"), FFirst);
    EXPECT_EQ(root->FileByName(u"a.txt "), nullptr);
    EXPECT_EQ(root->FileByName(u"\u00C9T\u00C9.TXT"), FAccent);
    EXPECT_EQ(root->FileByName(u"ete.txt"), nullptr);
    EXPECT_EQ(root->DirectoryByName(u"DOCS"), FDocs);
    EXPECT_EQ(root->DirectoryByName(u"doc"), nullptr);
    EXPECT_EQ(root->FileCount(), 3);
}

TEST_F(QVBArchiveTree, PathsResolveFromTheActiveDirectoryOrTheRoot)
{
    EXPECT_EQ(FArchive->GetFile(u"docs\\img\\x.png"), FPicture);
    EXPECT_EQ(FArchive->GetFile(u"\\DOCS\\IMG\\X.PNG"), FPicture);
    EXPECT_EQ(FArchive->GetFile(u"docs\\.\\\\img\\..\\img\\x.png"), FPicture);
    EXPECT_EQ(FArchive->GetFile(u"..\\x"), nullptr);
    EXPECT_EQ(FArchive->GetFile(u"nowhere\\x.png"), nullptr);
    EXPECT_TRUE(FArchive->FileExists(u"a.txt"));
    EXPECT_EQ(FArchive->Root()->FullPath(), u"");
    EXPECT_EQ(FImg->FullPath(), u"\\docs\\img");

    FArchive->SetActivePath(u"docs");
    EXPECT_EQ(FArchive->ActiveDirectory(), FDocs);
    EXPECT_EQ(FArchive->ActivePath(), u"\\docs");
    EXPECT_EQ(FArchive->GetFile(u"img\\x.png"), FPicture);
    EXPECT_EQ(FArchive->GetFile(u"..\\a.txt"), FFirst);
    EXPECT_EQ(FArchive->GetFile(u"\\a.txt"), FFirst);
    EXPECT_EQ(FArchive->GetFile(u"a.txt"), nullptr);
    FArchive->SetActivePath(u"\\docs\\img");
    EXPECT_EQ(FArchive->ActiveDirectory(), FImg);
    FArchive->SetActivePath(u"");
    EXPECT_EQ(FArchive->ActiveDirectory(), FArchive->Root());

    try {
        FArchive->SetActivePath(u"docs\\nothing");
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "TQVBObject.SetActivePath : invalid path");
    }
    EXPECT_EQ(FArchive->ActiveDirectory(), FArchive->Root());

    TBlockStringStream otherStream;
    auto other = TQVBObject::CreateNew(otherStream);
    for (TQVBDirectory *foreign : {other->Root(), static_cast<TQVBDirectory *>(nullptr)}) {
        try {
            FArchive->SetActiveDirectory(foreign);
            FAIL() << "no error";
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "TQVBObject.SetActiveDirectory : Bad param");
        }
    }
    FArchive->SetActiveDirectory(FImg);
    EXPECT_EQ(FArchive->ActivePath(), u"\\docs\\img");
}

TEST_F(QVBArchiveTree, TreeRoundTripsAndKnowsCryptedFiles)
{
    FPicture->SetCompressionStyle(csFastest);
    FPicture->SetData(std::string(5000, 'p'));
    FFirst->SetCompressionStyle(csNoCompression);
    FFirst->SetData("first");
    FSecond->SetCompressionStyle(csNoCompression);
    FSecond->SetData("second");
    FAccent->SetCompressionStyle(csNoCompression);
    EXPECT_FALSE(FArchive->HasCryptedFiles());
    FArchive->SetIDString("Tree");
    FArchive->Finish();

    auto copy = TQVBObject::CreateFromString(FStream.ToByteString());
    EXPECT_EQ(copy->IDString(), "Tree");
    EXPECT_EQ(copy->GetFile(u"docs\\img\\x.png")->GetData(), std::string(5000, 'p'));
    EXPECT_LT(copy->GetFile(u"docs\\img\\x.png")->Size(), 100);
    EXPECT_EQ(copy->GetFile(u"a.txt")->GetData(), "first");
    EXPECT_EQ(copy->Root()->GetFiles(1)->GetData(), "second");
    EXPECT_EQ(copy->GetFile(u"\u00E9t\u00E9.txt")->GetData(), "");
    EXPECT_EQ(copy->Root()->GetDirectories(0)->GetDirectories(0)->Parent()->Name(), u"docs");
    EXPECT_EQ(copy->Root()->GetFiles(0)->Owner(), copy.get());
    EXPECT_FALSE(copy->HasCryptedFiles());

    TBlockStringStream stream;
    auto crypted = TQVBObject::CreateNew(stream);
    crypted->Root()->CreateDirectory(u"d")->CreateFile(u"secret")->SetCompressionStyle(csCryptRC5);
    EXPECT_TRUE(crypted->HasCryptedFiles());
}

TEST(QVBArchive, NestingIsLimitedWhenCreatingAndReading)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        TQVBDirectory *d = archive->Root();
        for (int i = 0; i < kQVBMaxDirectoryDepth; ++i)
            d = d->CreateDirectory(u"d");
        EXPECT_EQ(d->Depth(), 1000);
        EXPECT_THROW(d->CreateDirectory(u"deeper"), EQVBException);
        archive->Finish();
    }
    auto deep = TQVBObject::CreateFromString(stream.ToByteString());
    EXPECT_EQ(deep->ResolvePath(u"\\d\\d\\d")->Depth(), 3);

    // A hand-made tree one level deeper is refused with a clear message.
    std::string tree;
    std::string tail;
    const std::string item = Bytes({6, 13}) + "TQVBDirectory";
    for (int i = 0; i <= kQVBMaxDirectoryDepth; ++i) {
        tree += Bytes({2, 0, 6, 1, 'd', 2, 0, 1}) + item;
        tail += Bytes({0, 2, 0, 1, 0});
    }
    tree += Bytes({2, 0, 6, 1, 'd', 2, 0, 1, 0, 2, 0, 1, 0}) + tail;
    EXPECT_EQ(ErrorOfOpening(ComposeArchive("", tree)),
              "TQVBDirectory.ReadFromFiler : directories nest deeper than 1000 levels");
}

} // namespace
} // namespace qvb
