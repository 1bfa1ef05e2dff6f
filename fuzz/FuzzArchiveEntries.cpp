// Opens arbitrary bytes as an archive and reads every entry, whatever its style, under a
// fixed key; entries named as help records are then read as those records. Must end in
// data or an exception of this program.
#include "archive/QVBArchive.h"
#include "archive/UHelpFile.h"

#include <cstddef>
#include <cstdint>

namespace {

int gEntriesRead = 0;
// Entries may all point at the same bytes; enough reads to reach every style of a seed.
constexpr int kMaxEntriesRead = 256;

void LoadRecord(const std::u16string &name, const std::string &bytes)
{
    if (qvb::IsHelpPageName(name)) {
        qvb::THelpHTMLFile().LoadFromString(bytes);
    } else if (name == qvb::kHelpTocEntry) {
        qvb::THelpToc().LoadFromString(bytes);
    } else if (name == qvb::kHelpGlossaryEntry) {
        qvb::THelpGlossary().LoadFromString(bytes);
    } else if (name == qvb::kHelpKeyWordsEntry) {
        qvb::THelpKeyWords().LoadFromString(bytes);
    } else if (name == qvb::kHelpFormIndexEntry) {
        qvb::THelpFormIndex().LoadFromString(bytes);
    }
}

void ReadAll(qvb::TQVBDirectory &directory)
{
    for (std::int32_t i = 0; i < directory.FileCount() && gEntriesRead < kMaxEntriesRead; ++i) {
        ++gEntriesRead;
        try {
            qvb::TQVBFile &file = *directory.GetFiles(i);
            LoadRecord(file.Name(), file.GetData());
        } catch (const qvb::Exception &) {
        }
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        ReadAll(*directory.GetDirectories(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    gEntriesRead = 0;
    try {
        auto archive = qvb::TQVBObject::CreateFromMemory(data, static_cast<std::int32_t>(size));
        archive->SetCryptKey("fuzz key");
        ReadAll(*archive->Root());
    } catch (const qvb::Exception &) {
    }
    return 0;
}
