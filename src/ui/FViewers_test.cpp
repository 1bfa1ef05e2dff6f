// The text and picture viewer windows on Qt's offscreen platform, with real events.
#include "ui/CLabel97.h"
#include "ui/FPhotoViewer.h"
#include "ui/FTextView.h"
#include "ui/UGraphicFormats.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace qvb {
namespace {

std::string EncodedPicture(int width, int height, const char *format, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// A 1 x 1 GIF (Qt reads GIF but writes none).
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
                       "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                       43);

void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int TopLevelCount(const char *className)
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->inherits(className))
            ++count;
    return count;
}

class ViewerWidgets : public ::testing::Test
{
protected:
    ViewerWidgets()
    {
        SetViewerErrorHandler([this](const std::u16string &text) { errors.push_back(text); });
    }
    ~ViewerWidgets() override
    {
        CloseAllPhotoViewers();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->inherits("qvb::TTextView"))
                delete widget;
        FlushDeletes();
        SetViewerErrorHandler({});
    }

    std::vector<std::u16string> errors;
};

TEST_F(ViewerWidgets, TextViewShowsTextUpToAZeroByteAndSwitchesEncoding)
{
    QPointer<TTextView> view =
        ShowTextView(u"notes.txt", std::string("a\r\nb\rcaf\xC3\xA9\0z", 13));
    ASSERT_FALSE(view.isNull());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("notes.txt"));
    EXPECT_EQ(view->Memo()->toPlainText(), QString::fromUtf8("a\nb\ncaf\xC3\x83\xC2\xA9"));
    EXPECT_TRUE(view->Memo()->isReadOnly());
    EXPECT_EQ(view->Memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
    // what a screen reader names: the text by its entry, the box by its label
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->Memo())->text(QAccessible::Name),
              QStringLiteral("notes.txt"));
    const auto labels =
        QAccessible::queryAccessibleInterface(view->EncodingBox())->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->text(QAccessible::Name), QStringLiteral("Encoding:"));
    // UTF-8 on request, with the keyboard on the encoding box
    view->EncodingBox()->setFocus();
    QTest::keyClick(view->EncodingBox(), Qt::Key_Down);
    EXPECT_EQ(view->Encoding(), teUtf8);
    EXPECT_EQ(view->Memo()->toPlainText(), QString::fromUtf8("a\nb\ncaf\xC3\xA9"));

    // an empty entry: the placeholder is gone
    QPointer<TTextView> empty = ShowTextView(u"empty", "");
    EXPECT_EQ(empty->Memo()->toPlainText(), QString());
    // closing frees the window
    view->close();
    empty->close();
    FlushDeletes();
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(empty.isNull());
}

TEST_F(ViewerWidgets, TextTooLargeIsAnErrorAndNoWindow)
{
    const int before = TopLevelCount("qvb::TTextView");
    EXPECT_THROW(ShowTextView(u"huge.log",
                              std::string(static_cast<std::size_t>(kMaxTextViewerChars) + 1, 'x')),
                 ETextTooLarge);
    FlushDeletes();
    EXPECT_EQ(TopLevelCount("qvb::TTextView"), before);
}

TEST_F(ViewerWidgets, PhotoViewerSizeInfoAndHint)
{
    TPhotoViewer *viewer = ShowPhotoViewer(EncodedPicture(100, 60, "PNG"), u"small.jpg", u"1 kB");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->size(), QSize(250, 200)); // 164 x 185 is below the minimum
    // detection goes by content: a PNG named .jpg reports image/png
    EXPECT_EQ(viewer->Info()->Caption(), u"   100 x 60      image/png");
    EXPECT_EQ(viewer->Info()->DisplayText(), u"   100 x 60      image/png");
    EXPECT_EQ(viewer->Image()->toolTip(), QStringLiteral("1 kB"));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("small.jpg"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(viewer->Image())->text(QAccessible::Name),
              QStringLiteral("small.jpg"));
    // the picture in the middle of its area, its shadow around it
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    const QImage shot = viewer->Image()->grab().toImage();
    const TViewerRect dest = viewer->Image()->DestRect();
    EXPECT_EQ(dest.Width(), 100);
    EXPECT_EQ(QColor(shot.pixel(dest.left + 50, dest.top + 30)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(dest.right + 1, dest.top + 10)),
              QColor(shot.pixel(dest.right + 30, dest.top + 10)));

    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    TPhotoViewer *large = ShowPhotoViewer(
        EncodedPicture(screen.width() * 2, screen.height() * 2, "BMP"), u"large.bmp", u"big");
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->size(), QSize(qRound(0.9 * screen.width()), qRound(0.9 * screen.height())));
    EXPECT_EQ(large->Image()->minimumSize(), QSize(screen.width() * 2, screen.height() * 2));
}

TEST_F(ViewerWidgets, NewViewersCascadeAndOneViewerPerName)
{
    TPhotoViewer *a = ShowPhotoViewer(EncodedPicture(10, 10, "PNG"), u"a.png", u"");
    TPhotoViewer *b = ShowPhotoViewer(EncodedPicture(10, 10, "BMP"), u"b.bmp", u"");
    TPhotoViewer *c = ShowPhotoViewer(kGif, u"c.gif", u"");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b->pos() - a->pos(), QPoint(10, 10));
    EXPECT_EQ(c->pos() - b->pos(), QPoint(10, 10));
    EXPECT_EQ(OpenPhotoViewers().Count(), 3);

    QPointer<TPhotoViewer> old = b;
    TPhotoViewer *again = ShowPhotoViewer(EncodedPicture(20, 20, "PNG"), u"b.bmp", u"");
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(OpenPhotoViewers().Count(), 3);
    EXPECT_EQ(OpenPhotoViewers().Last(), again);
    // names compare exactly: another case is another viewer
    ShowPhotoViewer(EncodedPicture(20, 20, "PNG"), u"A.PNG", u"");
    EXPECT_EQ(OpenPhotoViewers().Count(), 4);

    // closing a viewer takes it out of the list
    c->close();
    FlushDeletes();
    EXPECT_EQ(OpenPhotoViewers().Count(), 3);
    CloseAllPhotoViewers();
    FlushDeletes();
    EXPECT_TRUE(OpenPhotoViewers().IsEmpty());
    EXPECT_EQ(TopLevelCount("qvb::TPhotoViewer"), 0);
}

TEST_F(ViewerWidgets, CtrlCPutsABitmapOnTheClipboard)
{
    QGuiApplication::clipboard()->clear();
    TPhotoViewer *viewer = ShowPhotoViewer(EncodedPicture(30, 20, "PNG", Qt::blue), u"p.png", u"");
    ASSERT_NE(viewer, nullptr);
    viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    QTest::keyClick(viewer->Image(), Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), QSize(30, 20));
    EXPECT_EQ(QColor(copied.pixel(5, 5)), QColor(Qt::blue));
}

TEST_F(ViewerWidgets, SavingWritesThePicturesOwnBytes)
{
    TPhotoViewer *viewer = ShowPhotoViewer(kGif, u"anim.gif", u"");
    ASSERT_NE(viewer, nullptr);
    char folder[] = "/tmp/qvb-viewer-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string target = std::string(folder) + "/saved.png";
    ASSERT_TRUE(viewer->SavePictureAs(target));
    std::ifstream in(target, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, kGif);
    EXPECT_EQ(GraphicClassFromContent(written), gcGIF);
    ::unlink(target.c_str());
    ::rmdir(folder);

    // a save that fails is said, and the viewer stays
    EXPECT_FALSE(viewer->SavePictureAs("/nonexistent-folder/x.png"));
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_NE(errors[0].find(u"/nonexistent-folder/x.png"), std::u16string::npos);
    EXPECT_EQ(OpenPhotoViewers().Count(), 1);
}

TEST_F(ViewerWidgets, UnsupportedAndDamagedPictures)
{
    std::string jpeg = EncodedPicture(8, 8, "JPEG");
    jpeg.replace(6, 4, "XXXX"); // neither JFIF nor Exif
    for (const std::string &bytes :
         {std::string(), std::string("hello"), std::string("\x89PN"), jpeg}) {
        errors.clear();
        EXPECT_EQ(ShowPhotoViewer(bytes, u"x.png", u""), nullptr);
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_EQ(errors[0].rfind(kUnsupportedPictureText, 0), 0U);
        EXPECT_TRUE(OpenPhotoViewers().IsEmpty());
    }
    // a known signature whose data cannot be decoded raises; the old viewer of that name
    // stays closed
    ASSERT_NE(ShowPhotoViewer(EncodedPicture(5, 5, "PNG"), u"d.png", u""), nullptr);
    std::string damaged = EncodedPicture(5, 5, "PNG").substr(0, 20);
    EXPECT_THROW(ShowPhotoViewer(damaged, u"d.png", u""), EInvalidGraphic);
    EXPECT_TRUE(OpenPhotoViewers().IsEmpty());
}

} // namespace
} // namespace qvb

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
