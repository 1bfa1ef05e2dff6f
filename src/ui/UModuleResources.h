// Resources carried inside the program: blocks of bytes linked into the executable and
// found by type and name, both compared without regard to ASCII case. A generated resource
// file registers its block when the program starts (a static TProgramResource).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qvb {

/// Registers `size` bytes at `data`, which live as long as the program, as the resource
/// `name` of type `type`; a later registration of the same type and name wins.
class TProgramResource
{
public:
    TProgramResource(std::string_view type, std::string_view name, const void *data,
                     std::size_t size);
};

/// The bytes of the program's resource `name` of type `type`, or nothing.
std::optional<std::string_view> FindProgramResource(std::string_view type, std::string_view name);

} // namespace qvb
