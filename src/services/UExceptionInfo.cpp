// Class names and messages of thrown objects.
#include "services/UExceptionInfo.h"

#include "base/UText.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace qvb {

namespace {

constexpr std::string_view kOwnNamespace = "qvb::";
constexpr std::string_view kNestedWrapper = "std::_Nested_exception<";
// a chain longer than this is a loop or an attack on the report, not a diagnosis
constexpr std::size_t kMaxInnerExceptions = 64;

// Demangles through the C++ ABI and falls back to the raw name when that fails. It unwraps the
// wrapper built by std::throw_with_nested so the exception is named after its thrown type. A null
// type gives "unknown".
std::u16string TypeName(const std::type_info *type)
{
    if (type == nullptr)
        return u"unknown";
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type->name();
    if (name.starts_with(kNestedWrapper) && name.ends_with(">"))
        name = name.substr(kNestedWrapper.size(), name.size() - kNestedWrapper.size() - 1);
    if (name.starts_with(kOwnNamespace))
        name.erase(0, kOwnNamespace.size());
    return Utf8ToUtf16(name);
}

/// Describes the exception being handled; sets `next` to the exception nested inside it.
TExceptionText DescribeCurrent(std::exception_ptr &next)
{
    // Cleared first so that an object carrying no nested exception ends the chain. The bare throw
    // rethrows the exception being handled, so this must run inside a catch block.
    next = nullptr;
    try {
        throw;
    } catch (const std::exception &e) {
        if (const auto *nested = dynamic_cast<const std::nested_exception *>(&e))
            next = nested->nested_ptr();
        return {TypeName(&typeid(e)), Utf8ToUtf16(e.what())};
    } catch (const char *text) {
        return {u"const char*", Utf8ToUtf16(text != nullptr ? text : "")};
    } catch (const std::string &text) {
        return {u"std::string", Utf8ToUtf16(text)};
    } catch (...) {
        // Objects of any other type get only their type name and no message.
        return {TypeName(abi::__cxa_current_exception_type()), u""};
    }
}

TExceptionText Describe(const std::exception_ptr &error, std::exception_ptr &next)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return DescribeCurrent(next);
    }
}

} // namespace

TExceptionDescription DescribeException(const std::exception_ptr &error)
{
    TExceptionDescription description;
    if (!error)
        return description;
    std::exception_ptr next;
    description.outer = Describe(error, next);
    while (next && description.inner.size() < kMaxInnerExceptions) {
        // The copy keeps the pointer being described apart from next, which the call clears and
        // refills. The size check stops the walk after 64 inner entries.
        const std::exception_ptr current = next;
        description.inner.push_back(Describe(current, next));
    }
    return description;
}

} // namespace qvb
