// The in-memory tree writer.
#include "services/UStringsHierarchicalWriter.h"

#include <algorithm>

namespace qvb {

namespace {

// Lowers A to Z only. Every other code unit, accented letters included, stays as it is.
char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Sizes must match first, then each unit is compared ASCII-lowered: "Id" equals "ID", while "Ä"
// and "ä" differ.
bool SameName(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace

// Subclasses override this so that children are built as their own kind.
std::unique_ptr<TStringsHierarchicalWriter> TStringsHierarchicalWriter::CreateChild()
{
    return std::make_unique<TStringsHierarchicalWriter>();
}

std::u16string TStringsHierarchicalWriter::StoredNodeName(std::u16string_view nodeName) const
{
    return std::u16string(nodeName);
}

std::u16string TStringsHierarchicalWriter::StoredAttributeName(std::u16string_view name) const
{
    return std::u16string(name);
}

void TStringsHierarchicalWriter::SetNodeName(std::u16string_view nodeName)
{
    // Goes through StoredNodeName, so a subclass's naming rule applies to the top node just as it
    // does to children.
    FNodeName = StoredNodeName(nodeName);
}

THierarchicalWriter &TStringsHierarchicalWriter::AddChild(std::u16string_view nodeName,
                                                          std::u16string_view value)
{
    return InsertChild(FChildNodes.size(), nodeName, value);
}

THierarchicalWriter &TStringsHierarchicalWriter::InsertChild(std::size_t position,
                                                             std::u16string_view nodeName,
                                                             std::u16string_view value)
{
    std::unique_ptr<TStringsHierarchicalWriter> child = CreateChild();
    // A non-owning back pointer. The parent owns the child through FChildNodes, so the pointer
    // stays valid for the child's whole life.
    child->FParentNode = this;
    child->FNodeName = child->StoredNodeName(nodeName);
    child->FNodeValue = std::u16string(value);
    // Clamped: a position past the end appends, so 10 with 3 children inserts at 3.
    position = std::min(position, FChildNodes.size());
    const auto inserted = FChildNodes.insert(
        FChildNodes.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
    // The child lives on the heap, so the reference stays valid when the vector grows.
    return **inserted;
}

void TStringsHierarchicalWriter::SetAttribute(std::u16string_view name, std::u16string_view value)
{
    // Looked up by stored name, ignoring ASCII case. Setting "ID" after "Id" replaces the value
    // but keeps the first spelling and place.
    const std::u16string stored = StoredAttributeName(name);
    const auto found =
        std::find_if(FAttributes.begin(), FAttributes.end(),
                     [&](const auto &attribute) { return SameName(attribute.first, stored); });
    // An empty value removes the attribute, so no attribute is ever stored with an empty value.
    if (value.empty()) {
        if (found != FAttributes.end())
            FAttributes.erase(found);
    } else if (found != FAttributes.end()) {
        found->second = std::u16string(value);
    } else {
        FAttributes.emplace_back(stored, std::u16string(value));
    }
}

void TStringsHierarchicalWriter::SetValue(std::u16string_view value)
{
    FNodeValue = std::u16string(value);
}

} // namespace qvb
