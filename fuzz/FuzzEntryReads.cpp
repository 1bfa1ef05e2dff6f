// Reads one entry of any style and stored bytes through the streaming entry reader, at
// positions the input chooses, and compares what it gives with the entry's data read
// whole. Input: style (1 byte), size (4 bytes, little-endian, below 4 MiB), a count of
// reads (1 byte, below 16), each read's position and length (4 + 2 bytes), then the
// stored bytes. Must end in data or an exception of this program; a read that succeeds
// where the whole read succeeded must give the same bytes.
#include "archive/QVBArchive.h"
#include "archive/QVBEntryStream.h"
#include "archive/UBinaryFiler.h"
#include "base/UBytes.h"
#include "codecs/UBlockStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMaxSize = (4 << 20) - 1;
constexpr std::size_t kHeadSize = 6;
constexpr std::size_t kReadSize = 6;

std::string Le32(std::uint32_t value)
{
    std::string s(4, '\0');
    qvb::StoreLE32(reinterpret_cast<std::uint8_t *>(s.data()), value);
    return s;
}

// An archive whose root holds the one file "f" with these stored bytes.
std::string ArchiveWithEntry(const std::string &stored, std::int64_t actualSize, int style)
{
    qvb::TBlockStringStream tree;
    tree.WriteBytes(std::string("\x02\x00\x06\x01\\\x02\x00\x01\x00\x02\x00\x01\x06\x08", 14) +
                    "TQVBFile" + std::string("\x02\x00\x06\x01", 4) + "f");
    qvb::TBinaryWriter writer(tree);
    writer.WriteInteger("Offset", qvb::kQVBHeaderSize);
    writer.WriteInteger("Size", static_cast<std::int64_t>(stored.size()));
    writer.WriteInteger("ActualSize", actualSize);
    writer.WriteInteger("Compression", style);
    writer.WriteListEnd();
    qvb::TReadOnlyStream treeBytes(tree.ToByteString());
    qvb::TBlockStringStream packedTree;
    qvb::CompressStream(treeBytes, packedTree, {}, nullptr);
    return std::string(qvb::kQVBMagic101) +
           Le32(static_cast<std::uint32_t>(qvb::kQVBHeaderSize + stored.size())) + stored +
           std::string(qvb::kQVBLabelSize, ' ') + packedTree.ToByteString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeadSize)
        return 0;
    const int style = data[0] % 8;
    const std::int64_t actualSize = qvb::LoadLE32(data + 1) & kMaxSize;
    const std::size_t reads = data[5] % 16;
    if (size < kHeadSize + reads * kReadSize)
        return 0;
    const std::uint8_t *script = data + kHeadSize;
    const std::string stored(reinterpret_cast<const char *>(script + reads * kReadSize),
                             size - kHeadSize - reads * kReadSize);
    try {
        auto archive =
            qvb::TQVBObject::CreateFromString(ArchiveWithEntry(stored, actualSize, style));
        archive->SetCryptKey("fuzz key");
        qvb::TQVBFile &file = *archive->GetFile(u"f");
        std::string whole;
        bool wholeRead = false;
        try {
            whole = file.GetData();
            wholeRead = static_cast<std::int64_t>(whole.size()) == actualSize;
        } catch (const qvb::Exception &) {
        }
        qvb::TQVBEntryStream stream(file);
        std::vector<char> buffer;
        for (std::size_t i = 0; i < reads; ++i) {
            const std::uint8_t *read = script + i * kReadSize;
            const std::int64_t position =
                stream.Size() == 0 ? 0 : qvb::LoadLE32(read) % (stream.Size() + 1);
            const std::int64_t count = qvb::LoadLE16(read + 4);
            buffer.assign(static_cast<std::size_t>(count) + 1, '\0');
            try {
                stream.Seek(position, qvb::soBeginning);
                std::int64_t done = 0;
                while (done < count) {
                    const std::int64_t n = stream.Read(buffer.data() + done, count - done);
                    if (n == 0)
                        break;
                    done += n;
                }
                if (wholeRead && (done != std::min(count, actualSize - position) ||
                                  std::memcmp(buffer.data(), whole.data() + position,
                                              static_cast<std::size_t>(done)) != 0))
                    std::abort(); // the stream gave other bytes than the whole read
            } catch (const qvb::Exception &) {
            }
        }
    } catch (const qvb::Exception &) {
    }
    return 0;
}
