// The bitmap button, label, tree, hint window and action list on Qt's offscreen
// platform, driven by real events.
#include "ui/CBitBtn97.h"
#include "ui/CHintWindow97.h"
#include "ui/CLabel97.h"
#include "ui/CTreeView97.h"
#include "ui/UControls97.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace qvb {

// Receives the links that the desktop would open.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    // QDesktopServices::openUrl hands every URL of the registered scheme here instead of to the
    // desktop.
    QList<QUrl> opened;

public slots:
    // Must stay a slot named Open, because setUrlHandler looks it up by that name.
    void Open(const QUrl &url) { opened.push_back(url); }
};

namespace {

// Straight (non-premultiplied) ARGB32, so colours with alpha keep the channel values given.
QImage Filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// True for the equal-channel pixels that GreyedGlyph produces.
bool IsGrey(QRgb pixel)
{
    return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
}

// 32x16 is exactly twice as wide as high, so the left half (red) is the normal picture and the
// right half (blue) is the disabled one; at 96 ppi nothing is resampled.
TEST(BitBtnGlyph, StripOfTwoGivesNormalAndDisabled)
{
    QImage strip = Filled(32, 16, Qt::red);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            strip.setPixelColor(x, y, Qt::blue);
    const TButtonGlyphs glyphs = SplitButtonGlyph(strip, 96);
    EXPECT_EQ(glyphs.Normal.size(), QSize(16, 16));
    EXPECT_EQ(glyphs.Normal.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(glyphs.Disabled.pixelColor(8, 8), QColor(Qt::blue));
}

TEST(BitBtnGlyph, SingleGlyphIsGreyedWhenDisabledAndResampledForTheDpi)
{
    // Traced through GreyedGlyph: (200, 30, 30) has luminance 88 and becomes grey 154, above the
    // 100 checked. The transparent pixel at (0, 0) must keep alpha 0.
    QImage glyph = Filled(16, 16, QColor(200, 30, 30, 255));
    glyph.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    const TButtonGlyphs glyphs = SplitButtonGlyph(glyph, 96);
    const QRgb disabled = glyphs.Disabled.pixel(8, 8);
    EXPECT_TRUE(IsGrey(disabled));
    EXPECT_GT(qRed(disabled), 100); // lightened
    EXPECT_EQ(qAlpha(glyphs.Disabled.pixel(0, 0)), 0);

    // 144 ppi scales 16 by 144 / 96 to 24. A device ratio of 2 instead doubles the device pixels
    // and keeps 16 logical.
    const TButtonGlyphs large = SplitButtonGlyph(glyph, 144);
    EXPECT_EQ(large.Normal.size(), QSize(24, 24));
    EXPECT_EQ(large.Disabled.size(), QSize(24, 24));
    const TButtonGlyphs device = SplitButtonGlyph(glyph, 96, 2.0);
    EXPECT_EQ(device.Normal.size(), QSize(32, 32));
    EXPECT_EQ(device.Normal.deviceIndependentSize(), QSizeF(16, 16));
}

TEST(BitBtn, StandardGlyphLoadsByNameAndAChangeEmptiesIt)
{
    TBitBtn97 button(u"&Copier", nullptr);
    // A given glyph set before a non-empty standard name is dropped; Glyph() then loads the named
    // bitmap, which must differ from the green one.
    button.SetGlyph(Filled(16, 16, Qt::green));
    button.SetGlyphStandard(u"Sb_Std_Copy");
    const QImage glyph = button.Glyph();
    ASSERT_FALSE(glyph.isNull());
    EXPECT_EQ(glyph.size(), QSize(16, 16));
    EXPECT_NE(glyph.pixelColor(8, 8), QColor(Qt::green));
    // An unknown name leaves the glyph null, because the load is tried once and fails.
    button.SetGlyphStandard(u"sb_no_such_glyph");
    EXPECT_TRUE(button.Glyph().isNull());
    // Both the button text and DisplayCaption keep the "&" here; the hot key still works through
    // QPushButton's text.
    EXPECT_EQ(button.text(), QStringLiteral("&Copier")); // stored as set
    EXPECT_EQ(button.DisplayCaption(), u"&Copier");
}

TEST(BitBtn, LayoutsPutTheGlyphBesideTheCaptionWithAGap)
{
    TBitBtn97 button(u"Enregistrer", nullptr);
    button.SetGlyph(Filled(16, 16, Qt::red));
    button.resize(160, 60);
    const struct
    {
        TButtonLayout layout;
        std::function<int(const QRect &, const QRect &)> gap;
    } cases[] = {
        {blGlyphLeft, [](const QRect &g, const QRect &c) { return c.left() - g.right() - 1; }},
        {blGlyphRight, [](const QRect &g, const QRect &c) { return g.left() - c.right() - 1; }},
        {blGlyphTop, [](const QRect &g, const QRect &c) { return c.top() - g.bottom() - 1; }},
        {blGlyphBottom, [](const QRect &g, const QRect &c) { return g.top() - c.bottom() - 1; }},
    };
    for (const auto &c : cases) {
        button.SetLayout(c.layout);
        EXPECT_EQ(c.gap(button.GlyphRect(), button.CaptionRect()), 4) << c.layout;
        EXPECT_TRUE(button.rect().adjusted(2, 2, -2, -2).contains(button.GlyphRect()));
    }
    // Without caption the gap is 0. In 160x60 the glyph lands at (72, 22), 16x16, so both centres
    // are (79, 29).
    button.SetShowCaption(false);
    EXPECT_EQ(button.GlyphRect().center(), button.rect().center());
}

TEST(BitBtn, DrawsTheGlyphBlendedAndGreyWhenDisabled)
{
    TBitBtn97 button(u"", nullptr);
    button.SetGlyph(Filled(16, 16, QColor(255, 0, 0, 128)));
    button.resize(40, 40);
    const QPoint centre = button.rect().center();
    // The button paints its own opaque background, so every grabbed pixel has full alpha; half of
    // the red alpha lets the background raise green above 60.
    QImage pixels = button.grab().toImage();
    const QColor blended = pixels.pixelColor(centre);
    EXPECT_EQ(blended.alpha(), 255);
    EXPECT_GT(blended.red(), 200);
    EXPECT_GT(blended.green(), 60); // half the background shows through
    button.setEnabled(false);
    pixels = button.grab().toImage();
    EXPECT_TRUE(IsGrey(pixels.pixel(centre)));
}

// Without a border the text gets the full rect; each of the four border styles takes 3 px left and
// right and 2 px top and bottom.
TEST(Label, BorderInsetsTheTextAndDisabledUsesTheHalfwayColour)
{
    TLabel97 label;
    label.resize(100, 30);
    label.SetCaption(u"Taille");
    EXPECT_EQ(label.TextRect(), label.rect());
    const struct
    {
        TLabelBorderStyle style;
    } styles[] = {{lbsSingle}, {lbsSunken}, {lbsRaised}, {lbsFlat}};
    for (const auto &s : styles) {
        label.SetBorderStyle(s.style);
        EXPECT_EQ(label.TextRect(), label.rect().adjusted(3, 2, -3, -2)) << s.style;
    }
    label.setEnabled(false);
    EXPECT_EQ(label.TextColor(), DisabledTextColor(label.palette()));
    EXPECT_NE(label.TextColor(), label.palette().color(QPalette::WindowText));
}

TEST(Label, ActiveLabelTurnsHotUnderTheMouse)
{
    TLabel97 label;
    label.SetCaption(u"Site web");
    label.resize(120, 24);
    label.show();
    // Local, scene and global positions of the pointer entering the label.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&label, &enter);
    // An inactive label ignores entering; after SetActive the same event makes it hot and draws it
    // in the hot colour until Leave.
    EXPECT_FALSE(label.IsHot()); // not active
    label.SetActive(true);
    label.SetHotColor(QColor(200, 0, 0));
    QApplication::sendEvent(&label, &enter);
    EXPECT_TRUE(label.IsHot());
    EXPECT_EQ(label.TextColor(), QColor(200, 0, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_FALSE(label.IsHot());
    EXPECT_EQ(label.TextColor(), label.palette().color(QPalette::WindowText));
}

// A custom scheme lets the test see the URL instead of a browser opening it. The handler is
// removed at the end so later tests are unaffected.
TEST(Label, ActiveLabelOpensItsUrlUnlessClicksAreHandled)
{
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("qvbtest"), &catcher, "Open");
    TLabel97 label;
    label.SetCaption(u"Aide");
    label.URL = u"qvbtest://aide";
    label.resize(80, 20);
    label.show();
    QTest::mouseClick(&label, Qt::LeftButton);
    // Once clicked has a receiver, the click goes to it and the URL is not opened again; the count
    // stays at 1.
    EXPECT_TRUE(catcher.opened.isEmpty()); // not active
    label.SetActive(true);
    QTest::mouseClick(&label, Qt::LeftButton);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("qvbtest://aide")));
    int clicks = 0;
    QObject::connect(&label, &TLabel97::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(catcher.opened.size(), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("qvbtest"));
}

// SetCaption shows the translated form ("!Ok" shown as "Ok"); SetTranslatedCaption, or MultiLang
// switched off, shows the text as given.
TEST(Label, TranslatedCaptionIsDrawnAsGiven)
{
    TLabel97 label;
    label.SetCaption(u"!Ok");
    EXPECT_EQ(label.DisplayText(), u"Ok");
    label.SetTranslatedCaption(u"!Ok");
    EXPECT_EQ(label.DisplayText(), u"!Ok");
    label.SetCaption(u"!Ok");
    label.MultiLang.Active = false;
    EXPECT_EQ(label.DisplayText(), u"!Ok");
}

// A tree as the main window has it: a root, two folders, one with a subfolder.
struct Tree
{
    TTreeView97 view;
    QTreeWidgetItem *root;
    QTreeWidgetItem *first;
    QTreeWidgetItem *second;
    QTreeWidgetItem *sub;

    // The items are created with the view or a parent item, so they are freed with the view.
    // processEvents runs the layout before visualItemRect is read.
    Tree()
    {
        root = new QTreeWidgetItem(&view, QStringList(QStringLiteral("archive.qvb")));
        first = new QTreeWidgetItem(root, QStringList(QStringLiteral("docs")));
        second = new QTreeWidgetItem(root, QStringList(QStringLiteral("images")));
        sub = new QTreeWidgetItem(first, QStringList(QStringLiteral("old")));
        view.expandAll();
        view.resize(300, 300);
        view.show();
        QApplication::processEvents();
    }

    // A point in the row of `node` at a chosen x, so a test can click left or right of the fixed
    // column.
    QPoint At(QTreeWidgetItem *node, int x) const
    {
        return {x, view.visualItemRect(node).center().y()};
    }
};

TEST(TreeView, PressSelectsRightOfTheFixedColumnAndNothingBelowTheLastNode)
{
    Tree tree;
    QSignalSpy changes(&tree.view, &QTreeWidget::currentItemChanged);
    QTest::mouseClick(tree.view.viewport(), Qt::LeftButton, {}, tree.At(tree.sub, 250));
    EXPECT_EQ(tree.view.currentItem(), tree.sub); // far right of the text
    // x = 39 is one pixel right of two 19-px columns, on a first-level node.
    QTest::mouseClick(tree.view.viewport(), Qt::LeftButton, {}, tree.At(tree.second, 2 * 19 + 1));
    EXPECT_EQ(tree.view.currentItem(), tree.second);
    // below the last node: nothing stays selected
    QTest::mouseClick(tree.view.viewport(), Qt::LeftButton, {}, QPoint(100, 280));
    EXPECT_EQ(tree.view.currentItem(), nullptr);
    EXPECT_TRUE(tree.view.selectedItems().isEmpty());
    ASSERT_GE(changes.count(), 3);
    EXPECT_EQ(changes.last().at(0).value<QTreeWidgetItem *>(), nullptr);
}

TEST(TreeView, ColumnIsNineteenWhateverTheIndent)
{
    Tree tree;
    tree.view.setIndentation(40);
    QApplication::processEvents();
    tree.view.setCurrentItem(tree.second);
    // x = 25 lies on the root's plus/minus column of the wide indent, where the press
    // alone would only fold the node, but right of 19: the root is selected too
    QTest::mousePress(tree.view.viewport(), Qt::LeftButton, {}, tree.At(tree.root, 25));
    EXPECT_EQ(tree.view.currentItem(), tree.root);
    QTest::mouseRelease(tree.view.viewport(), Qt::LeftButton, {}, tree.At(tree.root, 25));
}

TEST(TreeView, FlatFrameInButtonFace)
{
    Tree tree;
    // Left, right and bottom edges in the middle of each side must show the button face colour of
    // the flat frame.
    const QImage pixels = tree.view.grab().toImage();
    const QColor face = tree.view.palette().color(QPalette::Button);
    EXPECT_EQ(pixels.pixelColor(0, 150), face);
    EXPECT_EQ(pixels.pixelColor(299, 150), face);
    EXPECT_EQ(pixels.pixelColor(150, 299), face);
}

TEST(TreeView, HeaderSectionsShowExtraTextsThatGoWithTheNode)
{
    Tree tree;
    EXPECT_TRUE(tree.view.isHeaderHidden());
    // Section 0 is the node text. The extra texts fill columns 1 and up, take each section's
    // alignment, and are replaced as a whole; a shorter list drops the old tail.
    tree.view.SetHeaderSections({{u"Dossier", 150, Qt::AlignLeft},
                                 {u"Fichiers", 60, Qt::AlignRight},
                                 {u"Taille", 80, Qt::AlignRight}});
    EXPECT_FALSE(tree.view.isHeaderHidden());
    EXPECT_EQ(tree.view.headerItem()->text(1), QStringLiteral("Fichiers"));
    tree.view.SetNodeExtraTexts(tree.first, {u"12", u"3.4 MB"});
    EXPECT_EQ(tree.view.NodeExtraTexts(tree.first),
              (std::vector<std::u16string>{u"12", u"3.4 MB"}));
    EXPECT_EQ(tree.first->textAlignment(2) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    tree.view.SetNodeExtraTexts(tree.first, {u"7"});
    EXPECT_EQ(tree.view.NodeExtraTexts(tree.first), std::vector<std::u16string>{u"7"});
    delete tree.sub; // a deleted node takes its texts along
    EXPECT_EQ(tree.first->childCount(), 0);
    const QImage pixels = tree.view.grab().toImage(); // draws the boxes and lines
    EXPECT_FALSE(pixels.isNull());
}

TEST(HintWindow, ShowsTooltipsTranslatedWithTheShortcutKept)
{
    // Installs the application-wide filter; the window itself is created lazily by the first
    // tooltip.
    InstallHintWindow97();
    QWidget widget;
    widget.setToolTip(QStringLiteral("!Copy (Ctrl+C)"));
    widget.resize(50, 50);
    widget.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), widget.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&widget, &help);
    THintWindow97 *window = ProcessHintWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The leading "!" is dropped, as in the other translated texts, and the shortcut in
    // parentheses stays.
    EXPECT_EQ(window->ShownText(), u"Copy (Ctrl+C)");
    const QRect text = window->fontMetrics().boundingRect(QRect(0, 0, 480, 1000), Qt::TextWordWrap,
                                                          QStringLiteral("Copy (Ctrl+C)"));
    // Measured with the same wrap width (480) and extra space (6 by 2) that the hint window uses
    // at 96 DPI.
    EXPECT_EQ(window->size(), text.size() + QSize(6, 2));
    // A mouse press on any other object hides the hint.
    QTest::mouseClick(&widget, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

TEST(HintWindow, LongHintsWrapWithinTheMaximumWidth)
{
    THintWindow97 window;
    std::u16string hint;
    for (int i = 0; i < 40; ++i)
        hint += u"mot ";
    // 160 characters cannot fit in 200 px, so the text wraps: the width stays within 200 + 6 and
    // the height exceeds two lines.
    const QSize size = window.CalcHintSize(hint, 200);
    EXPECT_LE(size.width(), 206);
    EXPECT_GT(size.height(), 2 * window.fontMetrics().height());
}

// A QAction subclass has its own meta-object, which is what makes Loaded leave it alone.
class SpecialAction : public QAction
{
    Q_OBJECT

public:
    using QAction::QAction;
};

TEST(ActionList, LoadedCompletesPlainActionHints)
{
    TActionList97 list;
    QAction *copy = list.AddAction(u"&Copier", u"Copie la sélection", QKeySequence::Copy);
    QAction *close = list.AddAction(u"Fermer");
    QAction *same = list.AddAction(u"Aide", u"Aide");
    SpecialAction special(QStringLiteral("Spécial"));
    list.Add(&special);
    list.Loaded();
    // Loaded strips the "&". The status tip becomes "caption;hint", and the tooltip becomes
    // "caption\nhint (shortcut)". Without a hint only the caption is kept, and a hint equal to the
    // caption stays single.
    EXPECT_EQ(copy->statusTip(), QStringLiteral("Copier;Copie la sélection"));
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copier\nCopie la sélection (Ctrl+C)"));
    EXPECT_EQ(close->statusTip(), QStringLiteral("Fermer"));
    EXPECT_EQ(same->statusTip(), QStringLiteral("Aide"));
    EXPECT_TRUE(special.statusTip().isEmpty());
}

} // namespace
} // namespace qvb

#include "CControls97_test.moc"
