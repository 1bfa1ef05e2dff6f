// The cause an exception carries, and the formatting helper for exception messages.
#include "base/UExceptions.h"

#include <cstdarg>
#include <cstdio>

namespace qvb {

Exception::Exception(const std::string &message, const std::string &cause)
    : std::runtime_error(message)
    , FCause(cause.empty() ? nullptr : std::make_shared<const std::string>(cause))
{}

const std::string &Exception::Cause() const noexcept
{
    static const std::string kNone;
    return FCause ? *FCause : kNone;
}

std::string ErrorText(const std::exception &error)
{
    std::string text = error.what();
    if (const auto *own = dynamic_cast<const Exception *>(&error); own && !own->Cause().empty())
        text += ": " + own->Cause();
    return text;
}

std::string FormatText(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    if (length > 0) {
        result.resize(static_cast<std::size_t>(length));
        std::vsnprintf(result.data(), result.size() + 1, format, args);
    }
    va_end(args);
    return result;
}

} // namespace qvb
