// Test support: reproducible input data and small byte and error helpers for the unit
// tests (not used by the program).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <random>
#include <string>

namespace qvb {

/// `size` pseudo-random bytes from a fixed seed: data that no codec can pack.
inline std::string Noise(std::size_t size, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (auto &c : data)
        c = static_cast<char>(random());
    return data;
}

/// The bytes of `values`, each 0 to 255.
inline std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (const int v : values)
        s += static_cast<char>(v);
    return s;
}

/// `unit` repeated, cut to exactly `size` bytes.
inline std::string Repeat(const std::string &unit, std::size_t size)
{
    std::string s;
    while (s.size() < size)
        s += unit;
    s.resize(size);
    return s;
}

/// The four little-endian bytes of `value`.
inline std::string Le32(std::uint32_t value)
{
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

/// The message of the TError that `call` raises, "no error" when it raises nothing, and
/// "an error of another type: " and the message for any other error.
template <class TError = std::exception, class TCall> std::string ErrorOf(TCall &&call)
{
    try {
        try {
            call();
        } catch (const TError &e) {
            return e.what();
        }
    } catch (const std::exception &e) {
        return std::string("an error of another type: ") + e.what();
    }
    return "no error";
}

} // namespace qvb
