// The file entry's record: TQVBFile::WriteToFiler and ReadFromFiler. Its data operations
// are in QVBFileData.cpp (encoding) and QVBFileDisk.cpp (disk files).
// Layout: docs/format.md, "Directory records".
#include "archive/QVBArchive.h"
#include "base/UText.h"

namespace qvb {

static_assert(sizeof(TQVBFile) <= 72, "a file entry's record grew");

void TQVBFile::WriteToFiler(TVirtualWriter &writer)
{
    writer.WriteVersion(0);
    TQVBObject::WriteNodeName(writer, Owner(), FName);
    writer.WriteInteger("Offset", FOffset);
    writer.WriteInteger("Size", FSize);
    writer.WriteInteger("ActualSize", FActualSize);
    writer.WriteInteger("Compression", FCompressionStyle);
}

void TQVBFile::ReadFromFiler(TVirtualReader &reader)
{
    const std::int64_t version = reader.ReadVersion();
    if (version != 0)
        RaiseFilerException(version);
    FName = reader.ReadString("Name");
    const std::int64_t offset = reader.ReadInteger("Offset");
    if (offset > kQVBMaxEntryOffset || offset < -kQVBMaxEntryOffset - 1)
        throw EQVBInvalidFormat(FormatText("TQVBFile.ReadFromFiler : offset %lld out of range",
                                           static_cast<long long>(offset)));
    FOffset = offset;
    FSize = reader.ReadInteger("Size");
    FActualSize = reader.ReadInteger("ActualSize");
    const std::int64_t style = reader.ReadInteger("Compression");
    // The style is one byte in memory; a wider value cannot be a style of any version.
    if (style < 0 || style > 0xFF)
        throw EQVBInvalidFormat(FormatText("TQVBFile.ReadFromFiler : compression style %lld out "
                                           "of range",
                                           static_cast<long long>(style)));
    FCompressionStyle = static_cast<TQVBCompressionStyle>(style);
}

} // namespace qvb
