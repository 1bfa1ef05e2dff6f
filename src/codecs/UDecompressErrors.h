// Errors of damaged compressed data, by what was wrong with it. Their messages are the
// texts users see (some fixed by the formats, such as "UCL decompression failed"); the
// cause beside the message says what exactly was wrong.
#pragma once

#include "base/UExceptions.h"

namespace qvb {

/// Damaged compressed data: a stream its decoder refuses (block stream, tagged strings
/// and the codecs behind them).
class EDecompressError : public Exception
{
public:
    using Exception::Exception;
};

/// A stated length that the data cannot hold: more than the codec can reach from a
/// stream of that size, or more than the caller expects. Refused before anything is
/// allocated.
class EDecompressLimitError : public EDecompressError
{
public:
    using EDecompressError::EDecompressError;
};

/// A stream that decodes to another length than it states.
class EDecompressLengthError : public EDecompressError
{
public:
    using EDecompressError::EDecompressError;
};

} // namespace qvb
