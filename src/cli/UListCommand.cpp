// qvb list.
#include "cli/UListCommand.h"

#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"

#include <array>
#include <nlohmann/json.hpp>
#include <ostream>

namespace qvb {

namespace {

using TJson = nlohmann::ordered_json;

TJson DirectoryJson(const TQVBDirectory &directory)
{
    TJson dirs = TJson::array();
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        dirs.push_back(DirectoryJson(*directory.GetDirectories(i)));
    TJson files = TJson::array();
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        const TQVBFile &file = *directory.GetFiles(i);
        TJson entry;
        entry["name"] = Utf16ToUtf8(file.Name());
        entry["offset"] = file.Offset();
        entry["size"] = file.Size();
        entry["actualSize"] = file.ActualSize();
        entry["style"] = static_cast<int>(file.CompressionStyle());
        files.push_back(std::move(entry));
    }
    TJson result;
    result["name"] = Utf16ToUtf8(directory.Name());
    result["dirs"] = std::move(dirs);
    result["files"] = std::move(files);
    return result;
}

std::string RatioText(const TQVBFile &file)
{
    if (file.ActualSize() <= 0)
        return "100.0 %";
    return FormatText("%.1f %%", static_cast<double>(100 * file.Size()) /
                                     static_cast<double>(file.ActualSize()));
}

void AppendDirectoryText(const TQVBDirectory &directory, std::string &out)
{
    const std::string indent(2 * static_cast<std::size_t>(directory.Depth()), ' ');
    out += FormatText("%10s %10s %8s %-9s %s%s\\\n", "", "", "", "", indent.c_str(),
                      directory.Parent() == nullptr ? "" : DisplayName(directory.Name()).c_str());
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        AppendDirectoryText(*directory.GetDirectories(i), out);
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        const TQVBFile &file = *directory.GetFiles(i);
        out +=
            FormatText("%10lld %10lld %8s %-9s %s  %s\n", static_cast<long long>(file.ActualSize()),
                       static_cast<long long>(file.Size()), RatioText(file).c_str(),
                       CompressionStyleName(file.CompressionStyle()).c_str(), indent.c_str(),
                       DisplayName(file.Name()).c_str());
    }
}

} // namespace

std::string CompressionStyleName(int style)
{
    static constexpr std::array<const char *, 8> kNames = {
        "none", "fastest", "automatic", "rc5", "ucl", "deflate", "lzma", "lzmaexe"};
    if (style >= 0 && style < static_cast<int>(kNames.size()))
        return kNames[static_cast<std::size_t>(style)];
    return FormatText("style %d", style);
}

std::string ArchiveListingJson(const TQVBObject &archive)
{
    TJson result;
    result["magic"] = archive.QVBVersion();
    result["label"] = Utf16ToUtf8(AnsiToUtf16(archive.IDString()));
    result["root"] = DirectoryJson(*archive.Root());
    return result.dump() + "\n";
}

std::string ArchiveListingText(const TQVBObject &archive)
{
    std::string out =
        archive.QVBVersion() + " \"" + DisplayName(AnsiToUtf16(archive.IDString())) + "\"\n";
    out += FormatText("%10s %10s %8s %-9s %s\n", "actual", "stored", "ratio", "style", "name");
    AppendDirectoryText(*archive.Root(), out);
    return out;
}

void ListArchive(const std::string &fileName, bool json, std::ostream &out)
{
    const auto archive = TQVBObject::Create(fileName);
    out << (json ? ArchiveListingJson(*archive) : ArchiveListingText(*archive));
}

namespace {

constexpr const char *kListUsage = R"(Usage: qvb list ARCHIVE [--json]

Shows the archive's label, folders and files with their sizes, ratio and style.

Options:
  --json   one JSON object with every entry's offset, sizes and style code
)";

} // namespace

int RunListCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream & /*err*/)
{
    const TCommandArgs parsed = ParseCommandArgs(args, {}, {"--json"}, 0, 1, kListUsage);
    if (parsed.help) {
        out << kListUsage;
        return 0;
    }
    if (parsed.positional.empty())
        throw EUsageError("list: no archive given", kListUsage);
    ListArchive(parsed.positional[0], parsed.Has("--json"), out);
    return 0;
}

} // namespace qvb
