// The crash report window's behaviour.
#include "services/UCrashReportPresenter.h"

#include "base/UText.h"
#include "services/UFileUtils.h"
#include "services/UMultiLang.h"

#include <algorithm>

namespace qvb {

namespace {

// Minimum height, in pixels, for the message's needed size in FitMessageLayout.
constexpr int kMinimumMessageHeight = 32;

// The switch handles five letters outside U+00C0–U+00FF. Other characters outside that range are
// returned as they are, and the range check keeps the table index between 0 and 63.
char16_t WithoutAccent(char16_t c)
{
    switch (c) {
    case u'Š':
        return u'S';
    case u'Ž':
        return u'Z';
    case u'š':
        return u's';
    case u'ž':
        return u'z';
    case u'Ÿ':
        return u'Y';
    default:
        break;
    }
    if (c < 0xC0 || c > 0xFF)
        return c;
    // Latin-1 letters from U+00C0 on; 0 keeps the character (×, ÷, Ð, Þ, ß, ð, þ, Æ, æ,
    // Ø, ø)
    static constexpr char kTable[] = "AAAAAA\0CEEEEIIII\0NOOOOO\0\0UUUUY\0\0"
                                     "aaaaaa\0ceeeeiiii\0nooooo\0\0uuuuy\0y";
    const char mapped = kTable[c - 0xC0];
    return mapped != '\0' ? static_cast<char16_t>(mapped) : c;
}

// Works on the UTF-8 bytes: letters, digits and "-._~" stay as they are, and every other byte
// becomes "%" and two upper-case hex digits. For example, a blank gives %20, "&" gives %26, and
// "é" (C3 A9) gives %C3%A9.
std::string PercentEncode(std::u16string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : Utf16ToUtf8(text)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

// Accents are removed before "&" is replaced.
std::u16string MailText(std::u16string_view text)
{
    std::u16string plain = RemoveAccents(text);
    std::replace(plain.begin(), plain.end(), u'&', u'_');
    return plain;
}

} // namespace

// Works on each UTF-16 unit on its own; surrogate units fall outside the mapped range and stay
// unchanged.
std::u16string RemoveAccents(std::u16string_view text)
{
    std::u16string plain(text);
    for (char16_t &c : plain)
        c = WithoutAccent(c);
    return plain;
}

// Example: needed {300, 20} with label {400, 100} becomes {300, 32}, fits, takes the label's size
// and is centred both ways. Needed {500, 20} goes into the scroll box at {500, 32} and is aligned
// left and top. In the scroll box both alignments are always set, because the size equals the
// needed size; a width exactly equal to the label's also aligns left.
TMessageLayout FitMessageLayout(TTextSize needed, TTextSize label)
{
    needed.height = std::max(needed.height, kMinimumMessageHeight);
    TMessageLayout layout;
    layout.inScrollBox = needed.width > label.width || needed.height > label.height;
    layout.size = layout.inScrollBox ? needed : label;
    layout.alignLeft = !(needed.width < layout.size.width);
    layout.alignTop = !(needed.height < layout.size.height);
    return layout;
}

std::string CrashReportMailtoLink(std::u16string_view className, std::u16string_view message,
                                  const std::string &reportFileName)
{
    // The file name goes into the body and attachment as it is; only the class and the message
    // pass through MailText.
    const std::u16string file = Utf8ToUtf16(reportFileName);
    const std::u16string subject = u"ERR : " + MailText(className);
    const std::u16string body = u"**Saisissez ici vos details sur le contexte de l'erreur**\r\n\r\n"
                                u"**Vérifiez que la pièce jointe " +
                                file + u" est bien présente**\r\n\r\nMessage de l'erreur : \r\n" +
                                MailText(message);
    const std::u16string attachment = u"\"" + file + u"\"";
    return "mailto:" + std::string(kSupportAddress) + "?subject=" + PercentEncode(subject) +
           "&body=" + PercentEncode(body) + "&attachment=" + PercentEncode(attachment);
}

// The untranslated message is kept for the mail and the translated one for display.
// FitCrashMessage must come last because it reads and rewrites the shown message.
void TCrashReportPresenter::Execute(std::u16string_view errorMessage,
                                    std::u16string_view errorClassName,
                                    const std::string &reportFileName)
{
    FView.SetCaption(TranslateText(kCrashCaption));
    FErrorMessageToSend = std::u16string(errorMessage);
    FErrorMessageToShow = TranslateText(errorMessage);
    FErrorClassName = std::u16string(errorClassName);
    FReportFileName = reportFileName;
    FitCrashMessage();
}

// The expanded text replaces the shown message, so a second call finds no tabs and changes
// nothing; measuring happens after expansion so the blanks count.
void TCrashReportPresenter::FitCrashMessage()
{
    std::u16string text;
    for (const char16_t c : FErrorMessageToShow) {
        if (c == u'\t')
            text += u"   ";
        else
            text += c;
    }
    FErrorMessageToShow = text;
    const TMessageLayout layout =
        FitMessageLayout(FView.MeasureText(text), FView.MessageLabelSize());
    FView.ShowMessage(text, layout);
}

void TCrashReportPresenter::DetailsClicked()
{
    FView.OpenFile(FReportFileName);
}

void TCrashReportPresenter::SendClicked()
{
    // The link carries the untranslated message; the window closes right after handing the link to
    // the view.
    FView.OpenLink(CrashReportMailtoLink(FErrorClassName, FErrorMessageToSend, FReportFileName));
    FView.CloseWindow();
}

void TCrashReportPresenter::QuitClicked()
{
    FView.CloseWindow();
}

// If the report file can't be read, the clipboard gets the class, the untranslated message and the
// read error instead; the header is put in front in either case.
void TCrashReportPresenter::PrintScreenPressed()
{
    std::u16string report;
    try {
        report = Utf8ToUtf16(ReadFileBytes(FReportFileName));
    } catch (const std::exception &e) {
        // the report is gone: the clipboard still says what happened
        report = FErrorClassName + u": " + FErrorMessageToSend + u"\r\n" + Utf8ToUtf16(e.what());
    }
    FView.SetClipboardText(std::u16string(kCrashClipboardHeader) + report);
}

} // namespace qvb
