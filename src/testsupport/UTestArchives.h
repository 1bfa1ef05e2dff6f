// Test support: archives built in memory, through the archive API or by hand.
#pragma once

#include "archive/QVBArchive.h"
#include "archive/UBinaryFiler.h"
#include "testsupport/UTestData.h"
#include "testsupport/UTestStreams.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// The bytes of a new archive that `fill` filled (then finished).
inline std::string WriteArchive(const std::function<void(TQVBObject &)> &fill,
                                TQVBObjectOptions options = 0)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream, options);
        fill(*archive);
        archive->Finish();
    }
    return stream.ToByteString();
}

/// A file entry to write: its name, style and data.
struct TEntrySpec
{
    std::u16string name;
    TQVBCompressionStyle style;
    std::string data;
};

/// The bytes of a new archive, with the key `key`, whose root holds `entries` in order.
inline std::string BuildArchive(const std::vector<TEntrySpec> &entries, const std::string &key = {})
{
    return WriteArchive([&](TQVBObject &archive) {
        archive.SetCryptKey(key);
        for (const auto &entry : entries) {
            TQVBFile *file = archive.Root()->CreateFile(entry.name);
            file->SetCompressionStyle(entry.style);
            file->SetData(entry.data);
        }
    });
}

/// An archive put together by hand: header, entry data, a blank 32-byte label, the packed
/// directory tree `tree`.
inline std::string ComposeArchive(const std::string &data, const std::string &tree,
                                  std::string_view magic = kQVBMagic101)
{
    return std::string(magic) + Le32(static_cast<std::uint32_t>(kQVBHeaderSize + data.size())) +
           data + std::string(kQVBLabelSize, ' ') + PackBlockStream(tree);
}

/// An archive whose root holds the one file "f" with the stored bytes `stored` and the
/// given ActualSize and style code.
inline std::string ArchiveWithEntry(const std::string &stored, std::int64_t actualSize, int style)
{
    TBlockStringStream tree;
    tree.WriteBytes(std::string("\x02\x00\x06\x01\\\x02\x00\x01\x00\x02\x00\x01\x06\x08", 14) +
                    "TQVBFile" + std::string("\x02\x00\x06\x01", 4) + "f");
    TBinaryWriter writer(tree);
    writer.WriteInteger("Offset", kQVBHeaderSize);
    writer.WriteInteger("Size", static_cast<std::int64_t>(stored.size()));
    writer.WriteInteger("ActualSize", actualSize);
    writer.WriteInteger("Compression", style);
    writer.WriteListEnd();
    return ComposeArchive(stored, tree.ToByteString());
}

/// The error that opening `bytes` as an archive gives, or "no error".
inline std::string ErrorOfOpening(const std::string &bytes)
{
    return ErrorOf([&] { TQVBObject::CreateFromString(bytes); });
}

} // namespace qvb
