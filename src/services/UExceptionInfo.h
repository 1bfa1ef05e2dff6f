// What the log and the crash report say about an exception: its class name, its message
// and the chain of exceptions nested inside it (std::throw_with_nested).
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace qvb {

struct TExceptionText
{
    std::u16string className; ///< e.g. "EQVBInvalidFormat", "std::bad_alloc", "int"
    std::u16string message;   ///< what() as text; empty when the object has none
};

/// The exception and, in order, each exception nested inside the previous one.
struct TExceptionDescription
{
    TExceptionText outer;
    std::vector<TExceptionText> inner;
};

/// Describes any thrown object. Class names are the demangled type names without this
/// program's namespace; an exception thrown with std::throw_with_nested is named after
/// the type it was thrown as. A null pointer gives an empty description.
TExceptionDescription DescribeException(const std::exception_ptr &error);

} // namespace qvb
