// The tree writer that keeps its tree in memory, for writers that turn it into text.
#pragma once

#include "services/UHierarchical.h"

#include <memory>
#include <utility>

namespace qvb {

class TStringsHierarchicalWriter : public THierarchicalWriter
{
public:
    /// An unnamed top node.
    TStringsHierarchicalWriter() = default;
    ~TStringsHierarchicalWriter() override = default;
    TStringsHierarchicalWriter(const TStringsHierarchicalWriter &) = delete;
    TStringsHierarchicalWriter &operator=(const TStringsHierarchicalWriter &) = delete;

    using THierarchicalWriter::AddChild;
    using THierarchicalWriter::SetAttribute;

    THierarchicalWriter &AddChild(std::u16string_view nodeName, std::u16string_view value) override;
    THierarchicalWriter &InsertChild(std::size_t position, std::u16string_view nodeName,
                                     std::u16string_view value) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;
    void SetValue(std::u16string_view value) override;
    bool GetVisible() const override { return FVisible; }

    /// Renames the node (through StoredNodeName); the top node is unnamed until then.
    void SetNodeName(std::u16string_view nodeName);

    const std::u16string &NodeName() const { return FNodeName; }
    const std::u16string &NodeValue() const { return FNodeValue; }
    /// (name, value) in the order first set.
    const std::vector<std::pair<std::u16string, std::u16string>> &Attributes() const
    {
        return FAttributes;
    }
    const std::vector<std::unique_ptr<TStringsHierarchicalWriter>> &ChildNodes() const
    {
        return FChildNodes;
    }
    TStringsHierarchicalWriter *ParentNode() const { return FParentNode; }

protected:
    /// A new child of the same kind as this node.
    virtual std::unique_ptr<TStringsHierarchicalWriter> CreateChild();
    /// The stored form of a node name and of an attribute name (unchanged here).
    virtual std::u16string StoredNodeName(std::u16string_view nodeName) const;
    virtual std::u16string StoredAttributeName(std::u16string_view name) const;

    TStringsHierarchicalWriter *FParentNode = nullptr;
    std::u16string FNodeName;
    std::u16string FNodeValue;
    std::vector<std::pair<std::u16string, std::u16string>> FAttributes;
    std::vector<std::unique_ptr<TStringsHierarchicalWriter>> FChildNodes;
    bool FVisible = true;
};

} // namespace qvb
