/*
 * Checks that TSIImageList looks each name up in its collection ignoring case, gives -1 to an
 * unknown name without shifting the indexes of the names after it, scales its images with the DPI,
 * and rebuilds or empties itself when given new names. A second test runs the same lookups against
 * the program's standard image set.
 */
#include "ui/CSIImageList.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

// Solid 32x32 colours let a single pixel show which entry was drawn; the test expects RED, GREEN
// and BLUE at indexes 0, 1 and 2, the order they were added.
TImageCollection ThreeColours()
{
    TImageCollection collection;
    for (const auto &[name, color] :
         {std::pair{u"RED", 0xFFFF0000U}, {u"GREEN", 0xFF00FF00U}, {u"BLUE", 0xFF0000FFU}}) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(color);
        collection.Add(name, image);
    }
    return collection;
}

TEST(SIImageList, ImagesFollowTheNamesAndAMissingNameKeepsTheOthersIndexes)
{
    const TImageCollection collection = ThreeColours();
    TSIImageList list(&collection);
    // The lower-case and mixed-case names must still match the upper-case entries.
    list.SetStandardImages({u"blue", u"no_such_image", u"Red"});
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.CollectionIndex(0), 2);
    EXPECT_EQ(list.CollectionIndex(1), -1);
    EXPECT_EQ(list.CollectionIndex(2), 0);
    EXPECT_EQ(list.CollectionIndex(3), -1);
    // The 32x32 source is scaled to the default 16x16 size.
    EXPECT_EQ(list.Image(0).size(), QSize(16, 16));
    EXPECT_EQ(list.Image(0).pixel(5, 5), 0xFF0000FFU);
    EXPECT_TRUE(list.Image(1).isNull()); // draws nothing
    EXPECT_EQ(list.Image(2).pixel(5, 5), 0xFFFF0000U);

    list.SetDpi(144);
    // 16 * 144 / 96 = 24.
    EXPECT_EQ(list.Image(0).size(), QSize(24, 24));
    // replacing the names rebuilds the list; no names leaves no images
    list.SetStandardImages({u"GREEN"});
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Image(0).pixel(0, 0), 0xFF00FF00U);
    list.SetStandardImages({});
    EXPECT_EQ(list.Count(), 0);
    // With no names, index 0 is outside the list, so the image is null.
    EXPECT_TRUE(list.Image(0).isNull());
}

TEST(SIImageList, PictureViewerListOverTheStandardSet)
{
    TSIImageList list; // the program's collection
    // The mixed case is deliberate: each name should match the upper-case entry it is compared
    // with below.
    list.SetStandardImages({u"Sb_Std_Copy", u"Sb_Std_Save_As"});
    const TImageCollection &standard = StandardImageCollection();
    EXPECT_EQ(list.CollectionIndex(0), standard.IndexOf(u"SB_STD_COPY"));
    EXPECT_EQ(list.CollectionIndex(1), standard.IndexOf(u"SB_STD_SAVE_AS"));
    EXPECT_GE(list.CollectionIndex(0), 0);
    EXPECT_GE(list.CollectionIndex(1), 0);
    EXPECT_EQ(list.Image(0), standard.Item(list.CollectionIndex(0)).Source);
    EXPECT_EQ(list.Image(1).size(), QSize(16, 16));
}

} // namespace
} // namespace qvb
