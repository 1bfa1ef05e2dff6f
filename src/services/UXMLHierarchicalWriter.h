// The tree writer that writes XML: names made valid XML names, values escaped or put in
// CDATA sections, and an indented ("beautified") layout on request.
#pragma once

#include "services/UStringsHierarchicalWriter.h"

namespace qvb {

enum TXMLGenerationOption : unsigned {
    xmlgoXMLify = 1,  ///< escape values and attributes
    xmlgoBeautify = 2 ///< one node per line, indented with tabs
};
using TXMLGenerationOptions = unsigned;

class TXMLHierarchicalWriter : public TStringsHierarchicalWriter
{
public:
    TXMLHierarchicalWriter() = default;

    /// Text written as a CDATA section after the value.
    void SetCDATA(std::u16string_view text) { FCDATA = std::u16string(text); }
    const std::u16string &CDATA() const { return FCDATA; }

    /// The node and its visible children as XML; an unnamed node writes only its children.
    std::u16string AsXML(TXMLGenerationOptions options, int beautifyDepth = 0) const;
    /// "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" CR LF + extraHeader + AsXML; an
    /// unnamed top node is named "root" first.
    std::u16string AsXMLDocumentUTF16(std::u16string_view extraHeader,
                                      TXMLGenerationOptions options);
    /// The same declared as UTF-8, in UTF-8.
    std::string AsXMLDocumentUTF8(std::u16string_view extraHeader, TXMLGenerationOptions options);

protected:
    std::unique_ptr<TStringsHierarchicalWriter> CreateChild() override;
    std::u16string StoredNodeName(std::u16string_view nodeName) const override;
    std::u16string StoredAttributeName(std::u16string_view name) const override;

private:
    void Write(std::u16string &out, TXMLGenerationOptions options, int depth) const;

    std::u16string FCDATA;
};

/// A valid XML name: each character through the name table (letters, digits, "-", ".",
/// ":" and "_" stay, Latin letters lose their accents, anything else becomes "_"), then
/// "Unknown_ns" before a leading ":", "_" before a leading "-", "." or digit or a leading
/// "xml" in any case, "NODE" for an empty name, "_" for every ":" after the first.
std::u16string CleanXMLNodeName(std::u16string_view name);
/// "xml:lang", "xml:space", "xmlns" and "xmlns:..." as they are; others as node names.
std::u16string CleanXMLAttributeName(std::u16string_view name);

/// Text for a value or an attribute: control characters other than CR and LF dropped,
/// the quote, apostrophe, "<" and ">" as references, "&" as "&amp;" unless it starts a
/// well-formed character reference to a character XML allows.
std::u16string EscapeXMLText(std::u16string_view text);

} // namespace qvb
