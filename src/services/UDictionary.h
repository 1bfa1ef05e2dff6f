// The translation dictionaries: Qt Linguist sources (.ts) compiled by lrelease into .qm
// files, read here without Qt. One dictionary holds the translations of one target
// language, all in the context kDictionaryContext.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// The context every entry of the program's dictionaries is written in.
inline constexpr std::string_view kDictionaryContext = "QVBExplorer";

/// A compiled dictionary (.qm) held in memory.
class TDictionary
{
public:
    /// Reads `fileName`; throws qvb::Exception naming the file when it cannot be read or
    /// is not a compiled dictionary.
    static TDictionary Load(const std::string &fileName);
    /// Reads a dictionary from its bytes; `name` names it in error messages.
    static TDictionary FromBytes(std::string bytes, const std::string &name);

    /// The translation of `source` (kDictionaryContext, no comment), none without an entry
    /// or with an unfinished one.
    std::optional<std::u16string> Find(std::u16string_view source) const;

private:
    std::string FBytes;
    std::size_t FHashes = 0, FHashesLength = 0;
    std::size_t FMessages = 0, FMessagesLength = 0;
};

/// Hash of a text as the .qm files index their entries.
std::uint32_t DictionaryHash(std::string_view source, std::string_view comment);

} // namespace qvb
