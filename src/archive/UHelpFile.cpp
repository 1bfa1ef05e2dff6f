// Help container records and the string-list text forms they use.
#include "archive/UHelpFile.h"

#include "archive/QVBArchive.h"
#include "base/UCompareText.h"
#include "base/UText.h"

#include <algorithm>
#include <limits>

namespace qvb {

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kDelimiter = u',';

bool IsBlank(char16_t c)
{
    return c >= 1 && c <= u' ';
}

std::int32_t ToInt32(std::int64_t value, const char *className, const char *field)
{
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        throw EFilerException(FormatText("%s.ReadFromFiler : %s %lld out of range", className,
                                         field, static_cast<long long>(value)));
    return static_cast<std::int32_t>(value);
}

// The text of a quoted item starting at its opening quote; `p` ends after the closing
// quote (or at the end when there is none). Doubled quotes stand for one.
std::u16string ReadQuoted(std::u16string_view text, std::size_t &p)
{
    std::u16string item;
    ++p;
    while (p < text.size() && text[p] != u'\0') {
        if (text[p] == kQuote) {
            if (p + 1 < text.size() && text[p + 1] == kQuote) {
                item += kQuote;
                p += 2;
                continue;
            }
            ++p;
            break;
        }
        item += text[p++];
    }
    return item;
}

// Keeps the pairs of keyword and page index in keyword order.
bool KeyWordBefore(std::u16string_view a, std::u16string_view b)
{
    return CompareTextNoCase(a, b) < 0;
}

} // namespace

// ---- text forms

std::u16string LinesToText(const TXStringList &lines)
{
    std::u16string text;
    for (const auto &line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

TXStringList TextToLines(std::u16string_view text)
{
    const std::size_t end = std::min(text.find(u'\0'), text.size());
    TXStringList lines;
    std::size_t p = 0;
    while (p < end) {
        const std::size_t start = p;
        while (p < end && text[p] != u'\r' && text[p] != u'\n')
            ++p;
        lines.emplace_back(text.substr(start, p - start));
        if (p < end && text[p] == u'\r')
            ++p;
        if (p < end && text[p] == u'\n')
            ++p;
    }
    return lines;
}

std::u16string LinesToCommaText(const TXStringList &lines)
{
    if (lines.size() == 1 && lines[0].empty())
        return {kQuote, kQuote};
    std::u16string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::u16string &line = lines[i];
        if (i > 0)
            text += kDelimiter;
        const bool quoted = std::any_of(line.begin(), line.end(), [](char16_t c) {
            return c <= u' ' || c == kQuote || c == kDelimiter;
        });
        if (!quoted) {
            text += line;
            continue;
        }
        text += kQuote;
        for (const char16_t c : line) {
            if (c == kQuote)
                text += kQuote;
            text += c;
        }
        text += kQuote;
    }
    return text;
}

TXStringList CommaTextToLines(std::u16string_view text)
{
    const std::size_t end = std::min(text.find(u'\0'), text.size());
    text = text.substr(0, end);
    TXStringList lines;
    std::size_t p = 0;
    while (p < text.size() && IsBlank(text[p]))
        ++p;
    while (p < text.size()) {
        if (text[p] == kQuote) {
            lines.push_back(ReadQuoted(text, p));
        } else {
            const std::size_t start = p;
            while (p < text.size() && text[p] > u' ' && text[p] != kDelimiter)
                ++p;
            lines.emplace_back(text.substr(start, p - start));
        }
        while (p < text.size() && IsBlank(text[p]))
            ++p;
        if (p < text.size() && text[p] == kDelimiter) {
            if (p + 1 == text.size())
                lines.emplace_back(); // a trailing comma ends with an empty item
            do
                ++p;
            while (p < text.size() && IsBlank(text[p]));
        }
    }
    return lines;
}

bool IsHelpPageName(std::u16string_view entryName)
{
    constexpr std::u16string_view kPageMark = u".htm";
    for (std::size_t i = 0; i + kPageMark.size() <= entryName.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < kPageMark.size() && match; ++k) {
            char16_t c = entryName[i + k];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
            match = c == kPageMark[k];
        }
        if (match)
            return true;
    }
    return false;
}

// ---- THelpHTMLFile

THelpHTMLFile::THelpHTMLFile(std::u16string title, std::u16string sectionID, std::string data,
                             TXStringList relatedTopics)
    : FTitle(std::move(title))
    , FSectionID(std::move(sectionID))
    , FData(std::move(data))
    , FRelatedTopics(std::move(relatedTopics))
{}

void THelpHTMLFile::WriteToFiler(TVirtualWriter &writer)
{
    writer.WriteVersion(0);
    writer.WriteString("Title", FTitle);
    writer.WriteString("SectionID", FSectionID);
    writer.WriteDataString("Data", FData);
    writer.WriteString("Related", LinesToText(FRelatedTopics));
}

void THelpHTMLFile::ReadFromFiler(TVirtualReader &reader)
{
    const std::int64_t version = reader.ReadVersion();
    if (version != 0)
        RaiseFilerException(version);
    FTitle = reader.ReadString("Title");
    FSectionID = reader.ReadString("SectionID");
    FData = reader.ReadDataString("Data");
    FRelatedTopics = TextToLines(reader.ReadString("Related"));
}

// ---- THelpTocItem, THelpToc

THelpTocItem::THelpTocItem(std::int32_t indentLevel, std::u16string sectionID,
                           std::u16string caption, std::u16string linkedTo)
    : FIndentLevel(indentLevel)
    , FSectionID(std::move(sectionID))
    , FCaption(std::move(caption))
    , FLinkedTo(std::move(linkedTo))
{}

void THelpTocItem::WriteToFiler(TVirtualWriter &writer)
{
    writer.WriteVersion(0);
    writer.WriteInteger("IndentLevel", FIndentLevel);
    writer.WriteString("SectionID", FSectionID);
    writer.WriteString("Caption", FCaption);
    writer.WriteString("LinkedTo", FLinkedTo);
}

void THelpTocItem::ReadFromFiler(TVirtualReader &reader)
{
    const std::int64_t version = reader.ReadVersion();
    if (version != 0)
        RaiseFilerException(version);
    FIndentLevel = ToInt32(reader.ReadInteger("IndentLevel"), "THelpTocItem", "IndentLevel");
    FSectionID = reader.ReadString("SectionID");
    FCaption = reader.ReadString("Caption");
    FLinkedTo = reader.ReadString("LinkedTo");
}

THelpTocItem *THelpToc::Items(std::int32_t index) const
{
    return static_cast<THelpTocItem *>(FItems.Items(index));
}

THelpTocItem *THelpToc::Add(std::int32_t indentLevel, std::u16string sectionID,
                            std::u16string caption, std::u16string linkedTo)
{
    auto item = std::make_unique<THelpTocItem>(indentLevel, std::move(sectionID),
                                               std::move(caption), std::move(linkedTo));
    THelpTocItem *added = item.get();
    FItems.Add(std::move(item));
    return added;
}

void THelpToc::WriteToFiler(TVirtualWriter &writer)
{
    writer.WriteVersion(0);
    FItems.WriteToFiler(writer);
}

void THelpToc::ReadFromFiler(TVirtualReader &reader)
{
    const std::int64_t version = reader.ReadVersion();
    if (version != 0)
        RaiseFilerException(version);
    RegisterArchiveClasses(); // the lines are recreated by class name
    // Any other registered class would stand where a line is expected.
    FItems.ReadFromFilerWithHook(reader, [](TVirtualConstructedObject &item) {
        if (dynamic_cast<THelpTocItem *>(&item) == nullptr)
            throw EFilerException("THelpToc.ReadFromFiler : a " + item.ClassName() +
                                  " in the table of contents");
    });
    for (std::int32_t i = 0; i < FItems.Count(); ++i)
        if (FItems.Items(i) == nullptr)
            throw EFilerException("THelpToc.ReadFromFiler : a plain value in the table of "
                                  "contents");
}

// ---- THelpGlossary

void THelpGlossary::Add(std::u16string term, std::u16string description)
{
    FTerms.push_back(std::move(term));
    FDescriptions.push_back(std::move(description));
}

void THelpGlossary::WriteToFiler(TVirtualWriter &writer)
{
    writer.WriteVersion(0);
    writer.WriteString("Terms", LinesToCommaText(FTerms));
    writer.WriteString("Descriptions", LinesToCommaText(FDescriptions));
}

void THelpGlossary::ReadFromFiler(TVirtualReader &reader)
{
    const std::int64_t version = reader.ReadVersion();
    if (version != 0)
        RaiseFilerException(version);
    FTerms = CommaTextToLines(reader.ReadString("Terms"));
    FDescriptions = CommaTextToLines(reader.ReadString("Descriptions"));
}

// ---- THelpKeywordIndex, THelpKeyWords, THelpFormIndex

std::int32_t THelpKeywordIndex::AddPage(std::u16string path)
{
    FPages.push_back(std::move(path));
    return static_cast<std::int32_t>(FPages.size()) - 1;
}

std::u16string THelpKeywordIndex::PagePath(std::int32_t index) const
{
    const std::int32_t page = PageIndex(index);
    if (page < 0 || page >= static_cast<std::int32_t>(FPages.size()))
        return {};
    return FPages[static_cast<std::size_t>(page)];
}

std::int32_t THelpKeywordIndex::Add(std::u16string keyWord, std::int32_t pageIndex)
{
    const auto place = std::upper_bound(
        FKeyWords.begin(), FKeyWords.end(), keyWord,
        [](const std::u16string &a, const std::u16string &b) { return KeyWordBefore(a, b); });
    const auto index = place - FKeyWords.begin();
    FKeyWords.insert(place, std::move(keyWord));
    FPageIndexes.insert(FPageIndexes.begin() + index, pageIndex);
    return static_cast<std::int32_t>(index);
}

std::int32_t THelpKeywordIndex::IndexOf(std::u16string_view keyWord) const
{
    const auto place = std::lower_bound(
        FKeyWords.begin(), FKeyWords.end(), keyWord,
        [](const std::u16string &a, std::u16string_view b) { return KeyWordBefore(a, b); });
    if (place == FKeyWords.end() || CompareTextNoCase(*place, keyWord) != 0)
        return -1;
    return static_cast<std::int32_t>(place - FKeyWords.begin());
}

void THelpKeywordIndex::WriteToFiler(TVirtualWriter &writer)
{
    writer.WriteVersion(0);
    writer.WriteString("PageIndexes", LinesToText(FPages));
    WriteKeyWords(writer, FKeyWords);
    TIntegerList pageIndexes;
    for (const std::int32_t page : FPageIndexes)
        pageIndexes.Add(page);
    pageIndexes.WriteToFiler(writer);
}

void THelpKeywordIndex::ReadFromFiler(TVirtualReader &reader)
{
    const std::int64_t version = reader.ReadVersion();
    if (version != 0)
        RaiseFilerException(version);
    TXStringList pages = TextToLines(reader.ReadString("PageIndexes"));
    TXStringList keyWords = ReadKeyWords(reader);
    TIntegerList pageIndexes;
    pageIndexes.ReadFromFiler(reader);
    if (static_cast<std::size_t>(pageIndexes.Count()) != keyWords.size())
        throw EFilerException(FormatText("%s.ReadFromFiler : %zu keywords but %d page indexes",
                                         ClassName().c_str(), keyWords.size(),
                                         pageIndexes.Count()));
    // A list written in another order is sorted here, each keyword keeping its page.
    std::vector<std::size_t> order(keyWords.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return KeyWordBefore(keyWords[a], keyWords[b]);
    });
    FPages = std::move(pages);
    FKeyWords.clear();
    FPageIndexes.clear();
    for (const std::size_t i : order) {
        FKeyWords.push_back(std::move(keyWords[i]));
        FPageIndexes.push_back(pageIndexes.Items(static_cast<std::int32_t>(i)));
    }
}

void THelpKeyWords::WriteKeyWords(TVirtualWriter &writer, const TXStringList &keyWords)
{
    writer.WriteDataString("KeyWords", Utf16ToAnsi(LinesToText(keyWords)));
}

TXStringList THelpKeyWords::ReadKeyWords(TVirtualReader &reader)
{
    return TextToLines(AnsiToUtf16(reader.ReadDataString("KeyWords")));
}

void THelpFormIndex::WriteKeyWords(TVirtualWriter &writer, const TXStringList &keyWords)
{
    writer.WriteString("KeyWords", LinesToText(keyWords));
}

TXStringList THelpFormIndex::ReadKeyWords(TVirtualReader &reader)
{
    return TextToLines(reader.ReadString("KeyWords"));
}

} // namespace qvb
