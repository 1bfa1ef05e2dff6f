/*
 * Checks the XML writer against fixed expected output: escaping and name cleaning case by case,
 * one small tree written compact with escaping and beautified without it, the document headers,
 * and typed values. Results are compared as UTF-8 so that failure messages print readable text.
 */
#include "base/UText.h"
#include "services/UXMLHierarchicalWriter.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

std::string U8(std::u16string_view text)
{
    return Utf16ToUtf8(text);
}

TEST(XMLText, Escaping)
{
    // Among the rejected references, "&#1F;" is decimal and stops at "F", "&#0;" and "&#xD800;"
    // are not XML characters, "&#;" has no digits, "&#65 " no ";", and nine digits exceed the
    // eight allowed. The NUL case gives its length because the literal holds a "\0".
    const struct
    {
        std::u16string_view text;
        std::u16string_view escaped;
    } cases[] = {
        {u"a<b>c", u"a&lt;b&gt;c"},
        {u"x & y", u"x &amp; y"},
        {u"tab\there", u"tabhere"},
        {u"line\r\nbreak", u"line\r\nbreak"},
        {u"\"quoted\" it's", u"&quot;quoted&quot; it&#39;s"},
        {u"&#65; &#x41; &#X41;", u"&#65; &#x41; &#X41;"}, // character references stay
        {u"&amp;", u"&amp;amp;"},                         // a named entity is text
        {u"&#1F; &#0; &#; &#65 &#xD800;", u"&amp;#1F; &amp;#0; &amp;#; &amp;#65 &amp;#xD800;"},
        {u"&#123456789;", u"&amp;#123456789;"},
        {std::u16string_view(u"nul\0bell\x07vt\x0B", 12), u"nulbellvt"},
        {u"\xFFFE\xFFFF", u""},
        {u"lone \xD800 surrogate", u"lone \xFFFD surrogate"},
        {u"pair \xD83D\xDE00", u"pair \xD83D\xDE00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(U8(EscapeXMLText(c.text)), U8(c.escaped)) << U8(c.text);
}

TEST(XMLText, NodeNames)
{
    // The "xml" check ignores case, so "XmLThing" gets "_", while the two-letter "xm" is kept.
    const struct
    {
        std::u16string_view name;
        std::u16string_view clean;
    } cases[] = {
        {u"Exception", u"Exception"},
        {u"Année", u"Annee"},
        {u"ÀÆÇÐÑØßþÿ", u"AACDN0Bby"},
        {u"Šž€Ÿ", u"SzEY"},
        {u"a b/c", u"a_b_c"},
        {u"1st", u"_1st"},
        {u"-x", u"_-x"},
        {u".x", u"_.x"},
        {u":x", u"Unknown_ns:x"},
        {u"a:b:c", u"a:b_c"},
        {u"XmLThing", u"_XmLThing"},
        {u"xm", u"xm"},
        {u"", u"NODE"},
        {u"\x0141", u"A"}, // beyond the code page: the low 8 bits index the table
    };
    for (const auto &c : cases)
        EXPECT_EQ(U8(CleanXMLNodeName(c.name)), U8(c.clean)) << U8(c.name);
    EXPECT_EQ(CleanXMLAttributeName(u"xml:lang"), u"xml:lang");
    EXPECT_EQ(CleanXMLAttributeName(u"xml:space"), u"xml:space");
    EXPECT_EQ(CleanXMLAttributeName(u"xmlns"), u"xmlns");
    EXPECT_EQ(CleanXMLAttributeName(u"xmlns:q"), u"xmlns:q");
    // Not a reserved name, so it is cleaned as a node name and its "xml" start gets "_".
    EXPECT_EQ(CleanXMLAttributeName(u"xmlish"), u"_xmlish");
    // The space becomes "_" and "é" loses its accent through the name table.
    EXPECT_EQ(CleanXMLAttributeName(u"Date de création"), u"Date_de_creation");
}

// A small tree with everything the writer distinguishes: attributes, an empty node, a
// value with children, a CDATA text, a hidden child, and a value with special characters.
class XMLTree : public ::testing::Test
{
protected:
    XMLTree()
    {
        THierarchicalWriter &node = top.AddChild(u"Node");
        node.SetAttribute(u"name", u"a<b");
        node.SetAttribute(u"count", 3);
        node.SetAttribute(u"ok", true);
        node.SetAttribute(u"gone", u"x");
        node.SetAttribute(u"gone", u""); // an empty value removes the attribute
        node.AddChild(u"Empty");
        THierarchicalWriter &parent = node.AddChild(u"Parent", u"text");
        parent.AddChild(u"First", u"1");
        parent.AddChild(u"Second", std::int64_t{-2});
        auto &data = static_cast<TXMLHierarchicalWriter &>(node.AddChild(u"Data"));
        // The \x01 is dropped and "]]>" turns into "]]&gt;" inside the section.
        data.SetCDATA(u"x]]>y\x01");
        // Tab and "<" force CDATA when not escaping; with escaping, the tab is dropped and "&#65;"
        // stays a reference.
        node.AddChild(u"Special", u"1 < 2\t&#65;");
    }
    TXMLHierarchicalWriter top;
};

TEST_F(XMLTree, CompactEscaped)
{
    // "<" in the attribute and the value becomes "&lt;", and Data's text still goes into a CDATA
    // section, here without line breaks.
    EXPECT_EQ(U8(top.AsXML(xmlgoXMLify)),
              "<Node name=\"a&lt;b\" count=\"3\" ok=\"True\"><Empty/><Parent>text<First>1</First>"
              "<Second>-2</Second></Parent><Data><![CDATA[x]]&gt;y]]></Data>"
              "<Special>1 &lt; 2&#65;</Special></Node>");
}

TEST_F(XMLTree, BeautifiedUnescapedUsesCDATA)
{
    // First shares Parent's value line because it is written at depth 0; Special's value goes into
    // CDATA with "&#65;" decoded to "A".
    EXPECT_EQ(U8(top.AsXML(xmlgoBeautify)), "<Node name=\"a<b\" count=\"3\" ok=\"True\">\r\n"
                                            "\t<Empty/>\r\n"
                                            "\t<Parent>text<First>1</First>\r\n"
                                            "\t\t<Second>-2</Second>\r\n"
                                            "\t</Parent>\r\n"
                                            "\t<Data>\r\n"
                                            "\t\t<![CDATA[x]]&gt;y]]>\r\n"
                                            "\t</Data>\r\n"
                                            "\t<Special>\r\n"
                                            "\t\t<![CDATA[1 < 2\tA]]>\r\n"
                                            "\t</Special>\r\n"
                                            "</Node>");
}

TEST_F(XMLTree, Documents)
{
    TXMLHierarchicalWriter unnamed;
    unnamed.AddChild(u"A", u"é");
    EXPECT_EQ(U8(unnamed.AsXML(xmlgoXMLify)),
              "<A>\xC3\xA9</A>"); // an unnamed node writes its children
    // The header text goes unchanged between the declaration and the root element.
    EXPECT_EQ(unnamed.AsXMLDocumentUTF16(u"<!-- x -->", xmlgoXMLify),
              u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<!-- x --><root><A>é</A></root>");
    // A fresh writer, because the UTF-16 call left `unnamed` named "root".
    TXMLHierarchicalWriter other;
    other.AddChild(u"A", u"é");
    EXPECT_EQ(other.AsXMLDocumentUTF8(u"", xmlgoXMLify),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root><A>\xC3\xA9</A></root>");
}

TEST(HierarchicalWriter, TypedValues)
{
    TXMLHierarchicalWriter top;
    top.SetNodeName(u"T");
    top.AddChildFloat(u"F", 0.1);
    top.AddChild(u"I", std::string_view("csLZMA"));
    top.AddChildStrings(u"L", {u"a", u"b"}, u"Item");
    top.SetColorAttribute(0x00FF8000);
    top.SetAttributeIfTrue(u"yes", false);
    top.SetAttributeIfFalse(u"no", false);
    top.SetAttribute(u"d", 2.5);
    // SetAttributeIfTrue with false adds nothing, SetAttributeIfFalse with false writes "False",
    // and 0x00FF8000 comes out as "#FF8000".
    EXPECT_EQ(U8(top.AsXML(xmlgoXMLify)),
              "<T Color=\"#FF8000\" no=\"False\" d=\"2.5\"><F>0.1</F><I>csLZMA</I>"
              "<L><Item>a</Item><Item>b</Item></L></T>");
}

} // namespace
} // namespace qvb
