// Entry data: writing an entry's bytes at the end of the archive stream and reading them
// back, by compression style. Layout: docs/format.md, "Entry data".
#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "codecs/UBlockStream.h"

#include <limits>

namespace qvb {

namespace {

std::int32_t Clamp32(std::int64_t value)
{
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

} // namespace

void TQVBFile::RelayCompressionProgress(TStream & /*destination*/, std::int32_t sourceSize,
                                        std::int32_t processed, std::int32_t destinationSize,
                                        bool destinationIsArchive)
{
    if (!currentCompressionProgressEvent)
        return;
    const std::int64_t compressed =
        destinationIsArchive ? destinationSize - FOffset : destinationSize;
    currentCompressionProgressEvent(FName, sourceSize, processed, Clamp32(compressed));
}

void TQVBFile::WriteFromStream(TStream &aStream,
                               const TQVBCompressionProgressEvent &onCompressionProgress)
{
    TStream &archive = *FOwner->FStream;
    if (FOwner->FFinished)
        throw EQVBException(ClassName() + ".WriteFromStream : the archive is already finished");
    if (FCompressionStyle != csNoCompression && FCompressionStyle != csFastest) {
        if (FCompressionStyle > csLZMAexe)
            throw Exception(ClassName() + ".SetData : unknown compression style");
        throw EQVBException(
            FormatText("%s.SetData : compression style %d is not available in this build",
                       ClassName().c_str(), static_cast<int>(FCompressionStyle)));
    }

    FOffset = archive.Position();
    aStream.Seek(0, soBeginning);
    FActualSize = aStream.Size();
    if (onCompressionProgress) {
        onCompressionProgress(FName, Clamp32(FActualSize), 0, 0);
        currentCompressionProgressEvent = onCompressionProgress;
    } else {
        currentCompressionProgressEvent = nullptr;
    }

    if (FCompressionStyle == csNoCompression) {
        if (FActualSize > 0)
            archive.CopyFrom(aStream, FActualSize);
        FSize = FActualSize;
    } else {
        CompressStream(aStream, archive,
                       [this](TStream &destination, std::int32_t sourceSize, std::int32_t processed,
                              std::int32_t destinationSize) {
                           RelayCompressionProgress(destination, sourceSize, processed,
                                                    destinationSize, true);
                       });
        FSize = archive.Position() - FOffset;
    }

    if (onCompressionProgress)
        onCompressionProgress(FName, Clamp32(FActualSize), Clamp32(FActualSize), Clamp32(FSize));
    currentCompressionProgressEvent = nullptr;
}

void TQVBFile::ReadToStream(TStream &aStream)
{
    if (FSize <= 0)
        return;
    const std::lock_guard<std::mutex> guard(FOwner->FReadLock);
    TStream &archive = *FOwner->FStream;
    // Entry data lies between the header and the directory block.
    const std::int64_t dataEnd = FOwner->FOpenWrite ? archive.Size() : FOwner->FDirectoryPos;
    if (FOffset < kQVBHeaderSize || FOffset > dataEnd || FSize > dataEnd - FOffset)
        throw EQVBInvalidFormat(
            FormatText("%s.GetData : the data of \"%s\" lies outside the archive",
                       ClassName().c_str(), Utf16ToUtf8(FName).c_str()));
    archive.Seek(FOffset, soBeginning);
    switch (FCompressionStyle) {
    case csNoCompression:
        aStream.CopyFrom(archive, FSize);
        break;
    case csFastest:
        DeCompressStream(archive, aStream);
        break;
    case csCryptRC5:
    case csUCL:
    case csDeflate:
    case csLZMA:
    case csLZMAexe:
        throw EQVBException(
            FormatText("%s.GetData : compression style %d is not available in this build",
                       ClassName().c_str(), static_cast<int>(FCompressionStyle)));
    default:
        throw Exception(ClassName() + ".GetData : unknown compression style");
    }
}

std::string TQVBFile::GetData()
{
    if (FOwner->FOpenWrite)
        throw Exception(ClassName() + ".GetData : write only !");
    TBlockStringStream buffer;
    ReadToStream(buffer);
    return buffer.ToByteString();
}

void TQVBFile::SetData(const std::string &value)
{
    if (!FOwner->FOpenWrite)
        throw Exception(ClassName() + ".SetData : read only !");
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw EQVBException(ClassName() + ".SetData : data larger than 2 GiB");
    TReadOnlyStream source(value.data(), static_cast<std::int32_t>(value.size()));
    WriteFromStream(source);
}

} // namespace qvb
