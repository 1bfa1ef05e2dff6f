// Help container records: the help page record and the records a help container keeps at
// its root (table of contents, glossary, keyword and form indexes), with the lines-text
// and comma-text forms they store string lists in. Layout: docs/format.md, "Help
// containers".
#pragma once

#include "archive/UPersistence.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// The label of a help container.
constexpr std::string_view kHelpContainerLabel = "HTMLHelp";
/// The record entries at a help container's root; pages are entries whose name contains
/// ".htm", ignoring case.
constexpr std::u16string_view kHelpTocEntry = u"help.toc";
constexpr std::u16string_view kHelpParametersEntry = u"help.par";
constexpr std::u16string_view kHelpGlossaryEntry = u"help.glo";
constexpr std::u16string_view kHelpKeyWordsEntry = u"help.kwf";
constexpr std::u16string_view kHelpFormIndexEntry = u"help.fix";

/// A list of texts.
using TXStringList = std::vector<std::u16string>;

/// Every line followed by CR LF, the last included; an empty list is the empty text.
std::u16string LinesToText(const TXStringList &lines);
/// Splits at CR LF, a lone CR and a lone LF; stops at a NUL character. A last line
/// without a line break counts; the empty text gives no lines.
TXStringList TextToLines(std::u16string_view text);
/// Items separated by commas; an item holding a character up to the space, a comma or a
/// double quote is written in double quotes with inner double quotes doubled. A list of
/// one empty item is two double quotes.
std::u16string LinesToCommaText(const TXStringList &lines);
/// Reads what LinesToCommaText writes: blanks around items are skipped, an unquoted item
/// ends at a comma or a blank, a quoted one at its closing quote.
TXStringList CommaTextToLines(std::u16string_view text);

/// True when an entry name marks a help page (it contains ".htm", ignoring case).
bool IsHelpPageName(std::u16string_view entryName);

/// The record of one help page: its title, section, HTML bytes and related topics.
class THelpHTMLFile final : public TLoadSaveAble
{
public:
    THelpHTMLFile() = default;
    THelpHTMLFile(std::u16string title, std::u16string sectionID, std::string data,
                  TXStringList relatedTopics);

    std::string ClassName() const override { return "THelpHTMLFile"; }
    const std::u16string &Title() const { return FTitle; }
    const std::u16string &SectionID() const { return FSectionID; }
    /// The page's HTML as single-byte (Windows-1252) characters.
    const std::string &Data() const { return FData; }
    const TXStringList &RelatedTopics() const { return FRelatedTopics; }

    void WriteToFiler(TVirtualWriter &writer) override;
    /// Raises the filer's type errors and "THelpHTMLFile.ReadFromFiler : unknown archive
    /// version %d".
    void ReadFromFiler(TVirtualReader &reader) override;

private:
    std::u16string FTitle;
    std::u16string FSectionID;
    std::string FData;
    TXStringList FRelatedTopics;
};

/// One line of the table of contents.
class THelpTocItem final : public TReadWriteAble
{
public:
    THelpTocItem() = default;
    THelpTocItem(std::int32_t indentLevel, std::u16string sectionID, std::u16string caption,
                 std::u16string linkedTo);

    std::string ClassName() const override { return "THelpTocItem"; }
    /// The nesting depth.
    std::int32_t IndentLevel() const { return FIndentLevel; }
    const std::u16string &SectionID() const { return FSectionID; }
    const std::u16string &Caption() const { return FCaption; }
    /// The page the line opens.
    const std::u16string &LinkedTo() const { return FLinkedTo; }

    void WriteToFiler(TVirtualWriter &writer) override;
    /// Raises EFilerException for an indent level outside 32 bits.
    void ReadFromFiler(TVirtualReader &reader) override;

private:
    std::int32_t FIndentLevel = 0;
    std::u16string FSectionID;
    std::u16string FCaption;
    std::u16string FLinkedTo;
};

/// The table of contents: its lines in display order.
class THelpToc final : public TLoadSaveAble
{
public:
    std::string ClassName() const override { return "THelpToc"; }

    std::int32_t Count() const { return FItems.Count(); }
    THelpTocItem *Items(std::int32_t index) const;
    /// Appends a line and returns it.
    THelpTocItem *Add(std::int32_t indentLevel, std::u16string sectionID, std::u16string caption,
                      std::u16string linkedTo);

    void WriteToFiler(TVirtualWriter &writer) override;
    /// Raises EFilerException for an item that is not a THelpTocItem.
    void ReadFromFiler(TVirtualReader &reader) override;

private:
    TObjectList FItems;
};

/// The glossary: terms and their descriptions, the n-th description for the n-th term.
class THelpGlossary final : public TLoadSaveAble
{
public:
    std::string ClassName() const override { return "THelpGlossary"; }

    const TXStringList &Terms() const { return FTerms; }
    const TXStringList &Descriptions() const { return FDescriptions; }
    void Add(std::u16string term, std::u16string description);

    void WriteToFiler(TVirtualWriter &writer) override;
    void ReadFromFiler(TVirtualReader &reader) override;

private:
    TXStringList FTerms;
    TXStringList FDescriptions;
};

/// Keywords, each with the index of its page in a page list, kept sorted by keyword
/// (case ignored; equal keywords in the order they came).
class THelpKeywordIndex : public TLoadSaveAble
{
public:
    /// The page paths that page indexes refer to.
    const TXStringList &PageIndexes() const { return FPages; }
    /// Appends a page path; returns its index.
    std::int32_t AddPage(std::u16string path);

    std::int32_t Count() const { return static_cast<std::int32_t>(FKeyWords.size()); }
    const std::u16string &KeyWords(std::int32_t index) const { return FKeyWords.at(index); }
    std::int32_t PageIndex(std::int32_t index) const { return FPageIndexes.at(index); }
    /// The page path of keyword `index`, or the empty text when its page index is not
    /// one of PageIndexes.
    std::u16string PagePath(std::int32_t index) const;
    /// Inserts a keyword at its sorted place; returns that place.
    std::int32_t Add(std::u16string keyWord, std::int32_t pageIndex);
    /// The first keyword equal to `keyWord` (case ignored), or -1.
    std::int32_t IndexOf(std::u16string_view keyWord) const;

    void WriteToFiler(TVirtualWriter &writer) override;
    /// Raises EFilerException when the numbers of keywords and page indexes differ.
    void ReadFromFiler(TVirtualReader &reader) override;

protected:
    virtual void WriteKeyWords(TVirtualWriter &writer, const TXStringList &keyWords) = 0;
    virtual TXStringList ReadKeyWords(TVirtualReader &reader) = 0;

private:
    TXStringList FPages;
    TXStringList FKeyWords;
    std::vector<std::int32_t> FPageIndexes;
};

/// The keyword index: keywords stored as a string list written to a stream (Windows-1252
/// lines, each followed by CR LF).
class THelpKeyWords final : public THelpKeywordIndex
{
public:
    std::string ClassName() const override { return "THelpKeyWords"; }

protected:
    void WriteKeyWords(TVirtualWriter &writer, const TXStringList &keyWords) override;
    TXStringList ReadKeyWords(TVirtualReader &reader) override;
};

/// The form index: the application's form locators, each with its page.
class THelpFormIndex final : public THelpKeywordIndex
{
public:
    std::string ClassName() const override { return "THelpFormIndex"; }

protected:
    void WriteKeyWords(TVirtualWriter &writer, const TXStringList &keyWords) override;
    TXStringList ReadKeyWords(TVirtualReader &reader) override;
};

} // namespace qvb
