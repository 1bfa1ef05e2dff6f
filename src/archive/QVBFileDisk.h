// Entry data to and from disk files: what ReadToFile and WriteFromFile share with storing
// and restoring whole folders. Internal to the archive library.
#pragma once

#include "archive/QVBArchive.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace qvb {

/// Opens `path` for reading without blocking on a FIFO and fills `info` from the open
/// file. Raises EFOpenError when it cannot be opened.
std::unique_ptr<TFileStream> OpenDiskFileForReading(const std::string &path, struct stat &info);

/// OpenDiskFileForReading that reports a file it cannot open by its errno (and returns
/// null) instead of raising.
std::unique_ptr<TFileStream> OpenDiskFileForReading(const std::string &path, struct stat &info,
                                                    int &error);

/// Stores `source` into `file` (exactly the bytes present when the call starts, even if
/// the file grows meanwhile); with `digest`, the SHA3-256 of those bytes, hashed as they
/// stream through.
void WriteEntryFromDisk(TQVBFile &file, TStream &source,
                        const TQVBCompressionProgressEvent &onCompressionProgress,
                        TSHA3_256_Hash *digest);

/// Writes the decoded data of `file` as `name` in the folder open as `dirFd`. A new file
/// is created in place (never through a link) and removed when the entry fails or a
/// signal ends the program; an existing one is replaced through a temporary file beside
/// it, flushed to the disk and renamed over it once complete (removed on failure).
/// Refuses when `name` is a link or a folder. `displayPath` names the target in messages.
void ReadEntryToFileAt(TQVBFile &file, int dirFd, const std::string &name,
                       const std::string &displayPath);

/// Writes the content of the entry's file: the destination is the file, open for writing.
using TFileContentWriter = std::function<void(TStream &destination)>;

/// ReadEntryToFileAt with the content given by `writeContent` (for bytes decoded
/// elsewhere): the same checks, the same handling of new and replaced files.
void WriteDiskFileAt(int dirFd, const std::string &name, const std::string &displayPath,
                     const TFileContentWriter &writeContent);

} // namespace qvb
