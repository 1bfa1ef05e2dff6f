// The program's resource table.
#include "ui/UModuleResources.h"

#include <mutex>
#include <string>
#include <vector>

namespace qvb {

namespace {

struct TEntry
{
    std::string Type;
    std::string Name;
    std::string_view Bytes;
};

struct TTable
{
    std::mutex Lock;
    std::vector<TEntry> Entries;
};

// Built on first use: registrations run during static initialisation, in any order.
TTable &Table()
{
    static TTable table;
    return table;
}

std::string UpperAscii(std::string_view text)
{
    std::string upper(text);
    for (char &c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    }
    return upper;
}

} // namespace

TProgramResource::TProgramResource(std::string_view type, std::string_view name, const void *data,
                                   std::size_t size)
{
    TTable &table = Table();
    const std::lock_guard lock(table.Lock);
    table.Entries.push_back(
        {UpperAscii(type), UpperAscii(name), {static_cast<const char *>(data), size}});
}

std::optional<std::string_view> FindProgramResource(std::string_view type, std::string_view name)
{
    const std::string upperType = UpperAscii(type);
    const std::string upperName = UpperAscii(name);
    TTable &table = Table();
    const std::lock_guard lock(table.Lock);
    for (auto it = table.Entries.rbegin(); it != table.Entries.rend(); ++it) {
        if (it->Type == upperType && it->Name == upperName)
            return it->Bytes;
    }
    return std::nullopt;
}

} // namespace qvb
