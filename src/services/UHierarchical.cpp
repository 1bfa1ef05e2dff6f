// The typed conveniences of the tree writer, all built on its text operations.
#include "services/UHierarchical.h"

#include "base/UText.h"

#include <cstdio>
#include <cstdlib>

namespace qvb {

// Writes up to 15 significant digits, and "%g" drops trailing zeros: 0.1 gives "0.1" and 1e20
// gives "1e+20". The 64-char buffer is more than "%.15g" ever writes.
std::u16string FloatText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    // "%g" follows LC_NUMERIC: the text always uses "."
    for (char *c = text; *c != '\0'; ++c) {
        if (*c == ',')
            *c = '.';
    }
    return Utf8ToUtf16(text);
}

THierarchicalWriter &THierarchicalWriter::AddChild(std::u16string_view nodeName, std::int64_t value)
{
    // std::to_string of an integer adds no digit grouping, so -42 gives "-42".
    return AddChild(nodeName, Utf8ToUtf16(std::to_string(value)));
}

THierarchicalWriter &THierarchicalWriter::AddChild(std::u16string_view nodeName,
                                                   std::string_view identifier)
{
    return AddChild(nodeName, Utf8ToUtf16(identifier));
}

THierarchicalWriter &THierarchicalWriter::AddChildFloat(std::u16string_view nodeName, double value)
{
    return AddChild(nodeName, FloatText(value));
}

THierarchicalWriter &THierarchicalWriter::AddChildDateTime(std::u16string_view nodeName,
                                                           const TLocalDateTime &value)
{
    return AddChild(nodeName, LocaleDateTimeText(value));
}

THierarchicalWriter &THierarchicalWriter::AddChildDate(std::u16string_view nodeName,
                                                       const TLocalDateTime &value)
{
    return AddChild(nodeName, FormatDateTime(ProcessFormatSettings().shortDateFormat, value));
}

THierarchicalWriter &
THierarchicalWriter::AddChildStrings(std::u16string_view nodeName,
                                     const std::vector<std::u16string> &strings,
                                     std::u16string_view itemName)
{
    // Returns the new parent node, not this one. An empty vector leaves that node with no
    // children.
    THierarchicalWriter &node = AddChild(nodeName);
    for (const std::u16string &item : strings)
        node.AddChild(itemName, item);
    return node;
}

void THierarchicalWriter::SetAttribute(std::u16string_view name, std::int64_t value)
{
    // The temporary UTF-16 text lives until the end of the full expression, so the view stays
    // valid during the virtual SetAttribute call.
    SetAttribute(name, std::u16string_view(Utf8ToUtf16(std::to_string(value))));
}

void THierarchicalWriter::SetAttribute(std::u16string_view name, std::string_view identifier)
{
    SetAttribute(name, std::u16string_view(Utf8ToUtf16(identifier)));
}

void THierarchicalWriter::SetAttribute(std::u16string_view name, bool value)
{
    SetAttribute(name, std::u16string_view(value ? u"True" : u"False"));
}

void THierarchicalWriter::SetAttribute(std::u16string_view name, double value)
{
    SetAttribute(name, std::u16string_view(FloatText(value)));
}

void THierarchicalWriter::SetAttributeIfTrue(std::u16string_view name, bool flag)
{
    // A false flag sets nothing and leaves any earlier value of the attribute as it was.
    if (flag)
        SetAttribute(name, true);
}

void THierarchicalWriter::SetAttributeIfFalse(std::u16string_view name, bool flag)
{
    if (!flag)
        SetAttribute(name, false);
}

void THierarchicalWriter::SetColorAttribute(std::u16string_view name, std::uint32_t color)
{
    char text[16];
    // Only the low 24 bits are kept, so 0x12ABCDEF gives "#ABCDEF". Sixteen chars hold those seven
    // and the terminator.
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(color & 0xFFFFFF));
    SetAttribute(name, std::u16string_view(Utf8ToUtf16(text)));
}

} // namespace qvb
