// Exception bases shared by every layer: an error is an exception whose what() is the
// message text (UTF-8) that the user or the log sees.
#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace qvb {

/// Root of every error this program raises on purpose. Some messages are fixed texts that
/// cannot say why (texts of the file format, such as "UCL decompression failed"): such
/// an error carries the reason beside it, as its cause.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string &message)
        : std::runtime_error(message)
    {}
    /// `cause`: why it failed, in this program's words ("decoded 10 bytes, stated 12").
    Exception(const std::string &message, const std::string &cause);

    /// The reason beside the message; empty when the message says it all.
    const std::string &Cause() const noexcept;

private:
    // shared, so that copying an exception never throws
    std::shared_ptr<const std::string> FCause;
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
    EAssertionFailed(const std::string &message, const std::string &cause)
        : Exception(message, cause)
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
        : EStreamError(kMessage)
    {}
    using EStreamError::EStreamError;
    static constexpr const char *kMessage = "Stream read error";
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

/// What a report shows for `error`: its message, then ": " and its cause when it has
/// one ("UCL decompression failed: decoded 10 bytes, stated 12").
std::string ErrorText(const std::exception &error);

/// printf-style formatting into a std::string (messages keep their printf templates).
std::string FormatText(const char *format, ...) __attribute__((format(printf, 1, 2)));

/// Raises EAssertionFailed ("Assertion failure") when the condition is false.
inline void Check(bool condition)
{
    if (!condition)
        throw EAssertionFailed();
}

} // namespace qvb
