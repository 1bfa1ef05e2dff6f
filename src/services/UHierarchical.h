// Writer of a tree of named nodes, each with an optional text value and text attributes:
// what the crash reporters fill, whatever the output format.
#pragma once

#include "services/UDateTimeText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

class THierarchicalWriter
{
public:
    virtual ~THierarchicalWriter() = default;

    /// Adds a child at the end and returns it (owned by this node).
    virtual THierarchicalWriter &AddChild(std::u16string_view nodeName,
                                          std::u16string_view value) = 0;
    /// Inserts a child before the child at `position` (at the end when past it).
    virtual THierarchicalWriter &InsertChild(std::size_t position, std::u16string_view nodeName,
                                             std::u16string_view value) = 0;
    /// Sets an attribute; an empty value removes it.
    virtual void SetAttribute(std::u16string_view name, std::u16string_view value) = 0;
    virtual void SetValue(std::u16string_view value) = 0;
    virtual bool GetVisible() const { return true; }

    THierarchicalWriter &AddChild(std::u16string_view nodeName) { return AddChild(nodeName, u""); }
    /// The value as a decimal text.
    THierarchicalWriter &AddChild(std::u16string_view nodeName, std::int64_t value);
    /// An identifier (an enumeration member's name, ASCII).
    THierarchicalWriter &AddChild(std::u16string_view nodeName, std::string_view identifier);
    /// Shortest text that reads back the same value (up to 15 significant digits, ".").
    THierarchicalWriter &AddChildFloat(std::u16string_view nodeName, double value);
    /// The locale's date and time (LocaleDateTimeText).
    THierarchicalWriter &AddChildDateTime(std::u16string_view nodeName,
                                          const TLocalDateTime &value);
    /// The locale's short date.
    THierarchicalWriter &AddChildDate(std::u16string_view nodeName, const TLocalDateTime &value);
    /// A node with one child named `itemName` per string.
    THierarchicalWriter &AddChildStrings(std::u16string_view nodeName,
                                         const std::vector<std::u16string> &strings,
                                         std::u16string_view itemName);

    void SetAttribute(std::u16string_view name, const char16_t *value)
    {
        SetAttribute(name, std::u16string_view(value));
    }
    void SetAttribute(std::u16string_view name, int value)
    {
        SetAttribute(name, static_cast<std::int64_t>(value));
    }
    void SetAttribute(std::u16string_view name, std::int64_t value);
    void SetAttribute(std::u16string_view name, std::string_view identifier);
    /// "True" or "False".
    void SetAttribute(std::u16string_view name, bool value);
    void SetAttribute(std::u16string_view name, double value);
    void SetAttributeIfTrue(std::u16string_view name, bool flag);
    void SetAttributeIfFalse(std::u16string_view name, bool flag);
    /// "#" + six upper-case hexadecimal digits of a colour value 0xRRGGBB.
    void SetColorAttribute(std::u16string_view name, std::uint32_t color);
    void SetColorAttribute(std::uint32_t color) { SetColorAttribute(u"Color", color); }
};

/// Text of a floating-point value as AddChildFloat writes it.
std::u16string FloatText(double value);

} // namespace qvb
