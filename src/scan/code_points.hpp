// Reading the code points of a str in place, through its storage kind.
#pragma once

#include <Python.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace dictation_text {

// The code points of a compact str whose storage unit is CharT (1, 2 or 4 bytes).
template <class CharT>
struct CodePoints {
    const CharT* data;
    Py_ssize_t size;

    Py_UCS4 operator[](Py_ssize_t i) const { return data[i]; }
};

// ASCII text read as its own lower-cased copy: str.lower folds exactly A-Z there.
struct AsciiFolded {
    const Py_UCS1* data;
    Py_ssize_t size;

    Py_UCS4 operator[](Py_ssize_t i) const { return fold(data[i]); }
    static Py_UCS4 fold(Py_UCS4 c) { return (c - 'A' < 26u) ? c + ('a' - 'A') : c; }
};

// Calls f(CodePoints<CharT>{...}) with the unit type of `s`.
template <class F>
decltype(auto) visit_code_points(PyObject* s, F&& f) {
    const void* data = PyUnicode_DATA(s);
    const Py_ssize_t size = PyUnicode_GET_LENGTH(s);
    switch (PyUnicode_KIND(s)) {
        case PyUnicode_1BYTE_KIND:
            return f(CodePoints<Py_UCS1>{static_cast<const Py_UCS1*>(data), size});
        case PyUnicode_2BYTE_KIND:
            return f(CodePoints<Py_UCS2>{static_cast<const Py_UCS2*>(data), size});
        default:
            return f(CodePoints<Py_UCS4>{static_cast<const Py_UCS4*>(data), size});
    }
}

// Copies from[start:start + count] into the new string `to` at `at`. `to` must be of a kind
// that holds every copied code point; narrower or wider units are converted.
inline void copy_code_points(PyObject* to, Py_ssize_t at, PyObject* from, Py_ssize_t start,
                             Py_ssize_t count) {
    const int kind = PyUnicode_KIND(from);
    if (kind == PyUnicode_KIND(to)) {
        std::memcpy(static_cast<char*>(PyUnicode_DATA(to)) + at * kind,
                    static_cast<const char*>(PyUnicode_DATA(from)) + start * kind,
                    static_cast<size_t>(count) * static_cast<size_t>(kind));
        return;
    }
    auto copy_units = [count](auto* dst, const auto* src) {
        if constexpr (sizeof(*dst) == sizeof(*src)) {
            std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(*src));
        } else {
            using Unit = std::remove_reference_t<decltype(*dst)>;
            for (Py_ssize_t i = 0; i < count; ++i) {
                dst[i] = static_cast<Unit>(src[i]);
            }
        }
    };
    visit_code_points(from, [&](const auto& src) {
        switch (PyUnicode_KIND(to)) {
            case PyUnicode_1BYTE_KIND:
                copy_units(PyUnicode_1BYTE_DATA(to) + at, src.data + start);
                break;
            case PyUnicode_2BYTE_KIND:
                copy_units(PyUnicode_2BYTE_DATA(to) + at, src.data + start);
                break;
            default:
                copy_units(PyUnicode_4BYTE_DATA(to) + at, src.data + start);
                break;
        }
    });
}

// The part of `chars` that str.strip() keeps: [first, second).
template <class Chars>
std::pair<Py_ssize_t, Py_ssize_t> strip_bounds(const Chars& chars) {
    Py_ssize_t begin = 0;
    Py_ssize_t end = chars.size;
    while (begin < end && Py_UNICODE_ISSPACE(chars[begin])) {
        ++begin;
    }
    while (end > begin && Py_UNICODE_ISSPACE(chars[end - 1])) {
        --end;
    }
    return {begin, end};
}

// A word character is one for which str.isalnum holds: alphabetic, decimal, digit or numeric.
inline bool is_word_char(Py_UCS4 c) {
    static constexpr auto kAsciiWord = [] {
        std::array<bool, 128> table{};
        for (unsigned ch = 0; ch < 128; ++ch) {
            table[ch] =
                (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        }
        return table;
    }();
    if (c < 128) {
        return kAsciiWord[c];
    }
    return Py_UNICODE_ISALNUM(c);
}

// Eight ASCII characters as one word, the first in the lowest byte.
inline std::uint64_t load_ascii_word(const Py_UCS1* at) {
    std::uint64_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = ((v & 0x00000000ffffffffull) << 32) | (v >> 32);
        v = ((v & 0x0000ffff0000ffffull) << 16) | ((v >> 16) & 0x0000ffff0000ffffull);
        v = ((v & 0x00ff00ff00ff00ffull) << 8) | ((v >> 8) & 0x00ff00ff00ff00ffull);
    }
    return v;
}

// Of eight ASCII characters loaded by load_ascii_word, those that are not word characters,
// as bit 7 of their byte.
inline std::uint64_t ascii_non_word(std::uint64_t v) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = kOnes * 0x80;
    // For bytes below 0x80, bit 7 of (byte + 0x80 - c) is set exactly when byte >= c.
    auto at_least = [](std::uint64_t x, unsigned c) { return x + kOnes * (0x80 - c); };
    const std::uint64_t folded = v | (kOnes * 0x20);
    const std::uint64_t digit = at_least(v, '0') & ~at_least(v, '9' + 1);
    const std::uint64_t letter = at_least(folded, 'a') & ~at_least(folded, 'z' + 1);
    return ~(digit | letter) & kHigh;
}

}  // namespace dictation_text
