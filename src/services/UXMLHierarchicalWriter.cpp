// XML output of the in-memory tree.
#include "services/UXMLHierarchicalWriter.h"

#include "base/UText.h"

#include <array>
#include <cstdint>

namespace qvb {

namespace {

// Line break of the beautified layout: CR LF.
constexpr std::u16string_view kLineBreak = u"\r\n";

// Built at compile time. Each of the 256 entries starts as "_"; ASCII letters, digits and "-",
// ".", ":" then map to themselves, and the ranges below overwrite chosen high positions with a
// plain letter.
constexpr std::array<char, 256> MakeNameTable()
{
    std::array<char, 256> table{};
    for (char &c : table)
        c = '_';
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    table['-'] = '-';
    table['.'] = '.';
    table[':'] = ':';
    table['_'] = '_';
    const struct
    {
        int first;
        int last;
        char to;
    } ranges[] = {
        {0xC0, 0xC6, 'A'},
        {0xC7, 0xC7, 'C'},
        {0xC8, 0xCB, 'E'},
        {0xCC, 0xCF, 'I'},
        {0xD0, 0xD0, 'D'},
        {0xD1, 0xD1, 'N'},
        {0xD2, 0xD6, 'O'},
        {0xD8, 0xD8, '0'},
        {0xD9, 0xDC, 'U'},
        {0xDD, 0xDD, 'Y'},
        {0xDF, 0xDF, 'B'},
        {0xE0, 0xE6, 'a'},
        {0xE7, 0xE7, 'c'},
        {0xE8, 0xEB, 'e'},
        {0xEC, 0xEF, 'i'},
        {0xF0, 0xF0, 'o'},
        {0xF1, 0xF1, 'n'},
        {0xF2, 0xF6, 'o'},
        {0xF8, 0xF8, '0'},
        {0xF9, 0xFC, 'u'},
        {0xFD, 0xFD, 'y'},
        {0xFE, 0xFE, 'b'},
        {0xFF, 0xFF, 'y'},
        // Windows-1252 positions of the letters outside Latin-1
        {0x80, 0x80, 'E'},
        {0x8A, 0x8A, 'S'},
        {0x8E, 0x8E, 'Z'},
        {0x9A, 0x9A, 's'},
        {0x9E, 0x9E, 'z'},
        {0x9F, 0x9F, 'Y'},
    };
    // Each range includes both ends, and none of them overlap, so their order does not matter.
    for (const auto &range : ranges) {
        for (int c = range.first; c <= range.last; ++c)
            table[static_cast<std::size_t>(c)] = range.to;
    }
    return table;
}
// Indexed by NameTableIndex, never directly by a UTF-16 code unit.
constexpr std::array<char, 256> kNameTable = MakeNameTable();

/// The table index of a character: its Windows-1252 byte for the letters the code page
/// places at 0x80-0x9F, else its low 8 bits.
unsigned NameTableIndex(char16_t c)
{
    // Only these six characters move to their code-page bytes. Any other code unit, including
    // those above U+00FF, indexes by its low byte, so U+0141 reads entry 0x41 and becomes "A".
    switch (c) {
    case u'\u20AC':
        return 0x80;
    case u'\u0160':
        return 0x8A;
    case u'\u017D':
        return 0x8E;
    case u'\u0161':
        return 0x9A;
    case u'\u017E':
        return 0x9E;
    case u'\u0178':
        return 0x9F;
    default:
        return c & 0xFFu;
    }
}

// The Char production of XML 1.0: tab, LF, CR and the ranges that leave out surrogates and
// U+FFFE/U+FFFF.
bool IsAllowedXMLChar(std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Returns -1 for a non-digit, which ends the digit loop of CharacterReference; letters count only
// when `hex` is set.
int DigitValue(char16_t c, bool hex)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (hex && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

/// Length of a well-formed character reference at `at` ("&#65;", "&#x41;") to a character
/// XML allows, and its value; 0 when there is none.
std::size_t CharacterReference(std::u16string_view text, std::size_t at, std::uint32_t &value)
{
    if (text.substr(at, 2) != u"&#")
        return 0;
    std::size_t i = at + 2;
    // An "x" or "X" right after "&#" switches to hexadecimal. A bare "&#" at the end yields no
    // digits and is rejected below.
    const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    const std::size_t digitsStart = i;
    value = 0;
    while (i < text.size() && DigitValue(text[i], hex) >= 0) {
        // At most eight digits are read, so the value fits in 32 bits (99999999 decimal,
        // 0xFFFFFFFF hex). A ninth digit, as in "&#123456789;", rejects the whole reference.
        if (i - digitsStart >= 8)
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(DigitValue(text[i], hex));
        ++i;
    }
    // Rejected when there are no digits ("&#;"), no closing ";" ("&#65 "), or the value is not an
    // XML character ("&#0;", "&#xD800;").
    if (i == digitsStart || i >= text.size() || text[i] != u';' || !IsAllowedXMLChar(value))
        return 0;
    // Counts "&", "#", the optional "x", the digits and ";": "&#x41;" gives 6.
    return i + 1 - at;
}

bool IsSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

/// Appends `text`, an unpaired surrogate as U+FFFD, so that the document stays valid.
void AppendChecked(std::u16string &out, std::u16string_view text, std::size_t &i)
{
    const char16_t c = text[i];
    if (!IsSurrogate(c)) {
        out += c;
        return;
    }
    // A high surrogate followed by a low one is copied as a pair. `i` moves onto the low one so
    // the caller's ++i skips it. A low surrogate first, or a high one at the end, falls through to
    // U+FFFD.
    if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        out += c;
        out += text[++i];
        return;
    }
    out += u'\uFFFD';
}

// Wraps `text` in one CDATA section. With `beautify` the section gets its own line, one tab deeper
// than the element. The closing tabs are left out when children follow, since Write lays out that
// part.
std::u16string CDATASection(std::u16string_view text, bool beautify, int depth, bool hasChildren)
{
    std::u16string body;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Characters XML cannot hold are dropped, not replaced; tab, CR and LF are kept here,
        // unlike in EscapeXMLText.
        if ((c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0xFFFE || c == 0xFFFF)
            continue;
        // A "]]>" would end the section early, so it is written as "]]&gt;", which CDATA shows
        // literally; `i` skips the other two characters.
        if (text.substr(i, 3) == u"]]>") {
            body += u"]]&gt;";
            i += 2;
            continue;
        }
        AppendChecked(body, text, i);
    }
    std::u16string out;
    if (beautify) {
        out += kLineBreak;
        out.append(static_cast<std::size_t>(depth) + 1, u'\t');
    }
    out += u"<![CDATA[" + body + u"]]>";
    if (beautify) {
        out += kLineBreak;
        if (!hasChildren)
            out.append(static_cast<std::size_t>(depth), u'\t');
    }
    return out;
}

/// Character references decoded, for a value written as a CDATA section.
std::u16string Unescape(std::u16string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t value = 0;
        // Decoded because a CDATA section shows references literally: "1 < 2\t&#65;" becomes "1 <
        // 2\tA". Above U+FFFF a surrogate pair is built: U+1F600 minus 0x10000 is 0xF600, giving
        // 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        if (const std::size_t length = CharacterReference(text, i, value)) {
            if (value >= 0x10000) {
                value -= 0x10000;
                out += static_cast<char16_t>(0xD800 + (value >> 10));
                out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
            } else {
                out += static_cast<char16_t>(value);
            }
            // Minus one because the loop's ++i steps past the reference's last character.
            i += length - 1;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Consulted only when not escaping: CR, tab, "<" or ">" send the value into CDATA, while "&" or LF
// alone do not.
bool NeedsCDATA(std::u16string_view value)
{
    return value.find_first_of(u"\r\t<>") != std::u16string_view::npos;
}

} // namespace

std::u16string CleanXMLNodeName(std::u16string_view name)
{
    std::u16string clean;
    // Ten extra is room for the ten-character "Unknown_ns" prefix.
    clean.reserve(name.size() + 10);
    for (const char16_t c : name)
        clean += static_cast<char16_t>(kNameTable[NameTableIndex(c)]);
    // Empty only when `name` was empty, since each input unit yields one output unit.
    if (clean.empty())
        return u"NODE";
    // Checked after mapping, so only characters the table keeps are seen; "| 0x20" lower-cases
    // ASCII letters, so "XmLThing" also gets "_".
    if (clean.front() == u':')
        clean.insert(0, u"Unknown_ns");
    else if (clean.front() == u'-' || clean.front() == u'.' ||
             (clean.front() >= u'0' && clean.front() <= u'9') ||
             (clean.size() >= 3 && (clean[0] | 0x20) == u'x' && (clean[1] | 0x20) == u'm' &&
              (clean[2] | 0x20) == u'l'))
        clean.insert(0, u"_");
    // Only the first colon survives: "a:b:c" becomes "a:b_c". After "Unknown_ns" is added, the
    // colon at index 10 is that first one.
    const std::size_t firstColon = clean.find(u':');
    if (firstColon != std::u16string::npos) {
        for (std::size_t i = firstColon + 1; i < clean.size(); ++i) {
            if (clean[i] == u':')
                clean[i] = u'_';
        }
    }
    return clean;
}

std::u16string CleanXMLAttributeName(std::u16string_view name)
{
    // These reserved names start with "xml" and would otherwise get a leading "_" from
    // CleanXMLNodeName, as "xmlish" does.
    if (name == u"xml:lang" || name == u"xml:space" || name == u"xmlns" ||
        name.starts_with(u"xmlns:"))
        return std::u16string(name);
    return CleanXMLNodeName(name);
}

std::u16string EscapeXMLText(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // The same set that CDATASection drops, and tab as well.
        if ((c < 0x20 && c != u'\r' && c != u'\n') || c == 0xFFFE || c == 0xFFFF)
            continue;
        switch (c) {
        // The double quote must be escaped because Write puts attribute values in double quotes.
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'&': {
            std::uint32_t value = 0;
            // Only the "&" is written here. The rest of a valid reference passes through the
            // default branch on later iterations, so "&#65;" stays a reference while "&amp;"
            // becomes "&amp;amp;".
            out += CharacterReference(text, i, value) > 0 ? u"&" : u"&amp;";
            break;
        }
        default:
            AppendChecked(out, text, i);
            break;
        }
    }
    return out;
}

std::unique_ptr<TStringsHierarchicalWriter> TXMLHierarchicalWriter::CreateChild()
{
    return std::make_unique<TXMLHierarchicalWriter>();
}

std::u16string TXMLHierarchicalWriter::StoredNodeName(std::u16string_view nodeName) const
{
    return CleanXMLNodeName(nodeName);
}

std::u16string TXMLHierarchicalWriter::StoredAttributeName(std::u16string_view name) const
{
    return CleanXMLAttributeName(name);
}

void TXMLHierarchicalWriter::Write(std::u16string &out, TXMLGenerationOptions options,
                                   int depth) const
{
    const bool xmlify = (options & xmlgoXMLify) != 0;
    const bool beautify = (options & xmlgoBeautify) != 0;
    // A hidden child is skipped with its whole subtree.
    auto writeChild = [&](const std::unique_ptr<TStringsHierarchicalWriter> &child,
                          int childDepth) {
        if (child->GetVisible())
            static_cast<const TXMLHierarchicalWriter &>(*child).Write(out, options, childDepth);
    };
    // An unnamed node writes no element of its own; its children are written at the same depth,
    // each as a top-level element.
    if (FNodeName.empty()) {
        for (const auto &child : FChildNodes)
            writeChild(child, depth);
        return;
    }
    // At depth 0 neither indentation nor the closing line break is written, so a child written at
    // depth 0 stays on its parent's line.
    if (beautify && depth > 0)
        out.append(static_cast<std::size_t>(depth), u'\t');
    out += u"<" + FNodeName;
    for (const auto &[name, value] : FAttributes)
        out += u" " + name + u"=\"" + (xmlify ? EscapeXMLText(value) : value) + u"\"";
    const bool hasChildren = !FChildNodes.empty();
    // A node with no children, value or CDATA is written self-closed, as "<Empty/>".
    if (hasChildren || !FNodeValue.empty() || !FCDATA.empty()) {
        out += u">";
        // The value is escaped with xmlgoXMLify. Otherwise it is written as is when it needs no
        // CDATA, else decoded and wrapped: "1 < 2\t&#65;" becomes "<![CDATA[1 < 2\tA]]>".
        if (xmlify)
            out += EscapeXMLText(FNodeValue);
        else if (!NeedsCDATA(FNodeValue))
            out += FNodeValue;
        else
            out += CDATASection(Unescape(FNodeValue), beautify, depth, hasChildren);
        if (!FCDATA.empty())
            out += CDATASection(FCDATA, beautify, depth, hasChildren);
        // With a value present, the first child is written at depth 0 and stays on the value's
        // line, as in "<Parent>text<First>1</First>". Then CR LF, the remaining children at
        // depth+1, and the closing tag indented to `depth`.
        if (hasChildren && beautify) {
            std::size_t next = 0;
            if (!FNodeValue.empty())
                writeChild(FChildNodes[next++], 0);
            out += kLineBreak;
            for (; next < FChildNodes.size(); ++next)
                writeChild(FChildNodes[next], depth + 1);
            out.append(static_cast<std::size_t>(depth), u'\t');
        } else {
            // Without beautify, children at depth 0 get no tabs or breaks.
            for (const auto &child : FChildNodes)
                writeChild(child, 0);
        }
        out += u"</" + FNodeName + u">";
    } else {
        out += u"/>";
    }
    if (beautify && depth > 0)
        out += kLineBreak;
}

std::u16string TXMLHierarchicalWriter::AsXML(TXMLGenerationOptions options, int beautifyDepth) const
{
    std::u16string out;
    Write(out, options, beautifyDepth);
    return out;
}

std::u16string TXMLHierarchicalWriter::AsXMLDocumentUTF16(std::u16string_view extraHeader,
                                                          TXMLGenerationOptions options)
{
    // Naming the node changes the writer, so after a document call an unnamed tree stays named
    // "root".
    if (FNodeName.empty())
        SetNodeName(u"root");
    return u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + std::u16string(extraHeader) +
           AsXML(options);
}

std::string TXMLHierarchicalWriter::AsXMLDocumentUTF8(std::u16string_view extraHeader,
                                                      TXMLGenerationOptions options)
{
    if (FNodeName.empty())
        SetNodeName(u"root");
    // Header and body are converted from UTF-16 separately; the declaration is ASCII already.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + Utf16ToUtf8(extraHeader) +
           Utf16ToUtf8(AsXML(options));
}

} // namespace qvb
