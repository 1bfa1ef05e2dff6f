// Opens arbitrary bytes as an archive and walks the tree: every directory and file, path
// lookups, both listings and the data of the first few entries. Must end in a result or
// an exception of this program.
#include "archive/QVBArchive.h"
#include "archive/QVBListing.h"

#include <cstddef>
#include <cstdint>

namespace {

int gEntriesRead = 0;
constexpr int kMaxEntriesRead = 8; // entry data may point anywhere; a few reads suffice

void Walk(qvb::TQVBObject &archive, qvb::TQVBDirectory &directory)
{
    const std::u16string path = directory.FullPath();
    archive.ResolvePath(path);
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        qvb::TQVBFile &file = *directory.GetFiles(i);
        archive.GetFile(path + u"\\" + file.Name());
        if (gEntriesRead++ < kMaxEntriesRead) {
            try {
                file.GetData();
            } catch (const qvb::Exception &) {
            }
        }
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        Walk(archive, *directory.GetDirectories(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    gEntriesRead = 0;
    try {
        auto archive = qvb::TQVBObject::CreateFromMemory(data, static_cast<std::int32_t>(size));
        Walk(*archive, *archive->Root());
        archive->HasCryptedFiles();
        qvb::ArchiveListingJson(*archive);
        qvb::ArchiveListingText(*archive);
    } catch (const qvb::Exception &) {
    }
    return 0;
}
