// Test support: reproducible input data for the unit tests (not used by the program).
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace qvb {

/// `size` pseudo-random bytes from a fixed seed: data that no codec can pack.
inline std::string Noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (auto &c : data)
        c = static_cast<char>(random());
    return data;
}

} // namespace qvb
