// Opens arbitrary bytes as an archive and reads every entry through the streaming entry
// reader under a fixed key: first from start to end in pieces whose sizes the input's
// last bytes choose, then from positions in the middle (jumping back and ahead), and
// compares what it read with GetData. Must end in data or an exception of this program.
#include "archive/QVBArchive.h"
#include "archive/QVBEntryStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int gEntriesRead = 0;
constexpr int kMaxEntriesRead = 64;
// No more than this many bytes of an entry are read: a tiny input may claim gigabytes.
constexpr std::int64_t kMaxBytesRead = 1 << 20;

std::string ReadRange(qvb::TQVBEntryStream &stream, std::int64_t from, std::int64_t count,
                      std::int64_t piece)
{
    std::string bytes;
    stream.Seek(from, qvb::soBeginning);
    std::vector<char> buffer(static_cast<std::size_t>(piece));
    while (count > 0) {
        const std::int64_t got = stream.Read(buffer.data(), std::min(count, piece));
        if (got <= 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        count -= got;
    }
    return bytes;
}

void ReadEntry(qvb::TQVBFile &file, std::uint8_t choice)
{
    qvb::TQVBEntryStream stream(file);
    const std::int64_t size = std::min(stream.Size(), kMaxBytesRead);
    const std::int64_t piece = 1 + (choice % 7) * 4099;
    const std::string whole = ReadRange(stream, 0, size, piece);
    // what the stream gave agrees with GetData when both read the entry whole (GetData
    // also refuses a block stream stating more than the entry's size)
    if (stream.Size() <= kMaxBytesRead && whole.size() == static_cast<std::size_t>(size)) {
        bool decoded = true;
        std::string data;
        try {
            data = file.GetData();
        } catch (const qvb::Exception &) {
            decoded = false;
        }
        if (decoded && data != whole)
            std::abort();
    }
    // out of order: from the middle, back to a quarter, then ahead past the middle
    for (const std::int64_t at : {size / 2, size / 4, size - size / 3}) {
        const std::string part =
            ReadRange(stream, at, std::min<std::int64_t>(70000, size - at), piece);
        if (whole.size() == static_cast<std::size_t>(size) &&
            part != whole.substr(static_cast<std::size_t>(at), part.size()))
            std::abort();
    }
}

void ReadAll(qvb::TQVBDirectory &directory, std::uint8_t choice)
{
    for (std::int32_t i = 0; i < directory.FileCount() && gEntriesRead < kMaxEntriesRead; ++i) {
        ++gEntriesRead;
        try {
            ReadEntry(*directory.GetFiles(i), static_cast<std::uint8_t>(choice + i));
        } catch (const qvb::Exception &) {
        }
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        ReadAll(*directory.GetDirectories(i), choice);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    gEntriesRead = 0;
    try {
        auto archive = qvb::TQVBObject::CreateFromMemory(data, static_cast<std::int32_t>(size));
        archive->SetCryptKey("fuzz key");
        ReadAll(*archive->Root(), size > 0 ? data[size - 1] : 0);
    } catch (const qvb::Exception &) {
    }
    return 0;
}
