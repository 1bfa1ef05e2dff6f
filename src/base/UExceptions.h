// Exception bases shared by every layer: an error is an exception whose what() is the
// message text (UTF-8) that the user or the log sees.
#pragma once

#include <stdexcept>
#include <string>

namespace qvb {

/// Root of every error this program raises on purpose.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string &message)
        : std::runtime_error(message)
    {}
};

/// A consistency check that input can reach; the message is "Assertion failure" unless
/// a more precise text is given.
class EAssertionFailed : public Exception
{
public:
    EAssertionFailed()
        : Exception(kMessage)
    {}
    explicit EAssertionFailed(const std::string &message)
        : Exception(message)
    {}
    static constexpr const char *kMessage = "Assertion failure";
};

/// Text that cannot be converted (to a number, a date, a code page).
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

/// Stream errors: a short read or write, a file that cannot be opened or created.
class EStreamError : public Exception
{
public:
    using Exception::Exception;
};

class EReadError : public EStreamError
{
public:
    EReadError()
        : EStreamError("Stream read error")
    {}
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError
{
public:
    EWriteError()
        : EStreamError("Stream write error")
    {}
    using EStreamError::EStreamError;
};

class EFOpenError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

/// printf-style formatting into a std::string (messages keep their printf templates).
std::string FormatText(const char *format, ...) __attribute__((format(printf, 1, 2)));

/// Raises EAssertionFailed ("Assertion failure") when the condition is false.
inline void Check(bool condition)
{
    if (!condition)
        throw EAssertionFailed();
}

} // namespace qvb
