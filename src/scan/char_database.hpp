// What the engine asks of the interpreter's Unicode character database: word characters
// (str.isalnum), whitespace (str.isspace) and simple lower cases. Only these functions are
// taken from Python.h; no Python object crosses them.
#pragma once

#include <Python.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "scan/code_points.hpp"

namespace dictation_text::scan {

namespace char_tables {

// The facts of the Basic Multilingual Plane, asked of the database at their first use, in
// zero-initialised static storage filled with the interpreter lock held: which code points
// are word characters, all at once (8 KiB); and the simple lower cases, which lie in the same
// plane, a block of 256 at a time.
inline std::uint64_t bmp_word[0x10000 / 64];
inline bool bmp_word_filled = false;

inline void fill_bmp_word() {
    for (CodePoint c = 0; c < 0x10000; ++c) {
        if (Py_UNICODE_ISALNUM(static_cast<Py_UCS4>(c))) {
            bmp_word[c >> 6] |= std::uint64_t{1} << (c & 63);
        }
    }
    bmp_word_filled = true;
}

inline std::uint16_t bmp_lower[256][256];
inline bool bmp_lower_filled[256];

inline CodePoint bmp_simple_lower(CodePoint c) {
    const CodePoint high = c >> 8;
    if (!bmp_lower_filled[high]) {
        for (CodePoint low = 0; low < 256; ++low) {
            bmp_lower[high][low] =
                static_cast<std::uint16_t>(Py_UNICODE_TOLOWER(static_cast<Py_UCS4>(high << 8 | low)));
        }
        bmp_lower_filled[high] = true;
    }
    return bmp_lower[high][c & 255];
}

// The simple lower cases of U+0000..U+07FF (Latin, Greek, Cyrillic and more) in one table,
// filled at its first use: the phrases of a table lower through it without a test per block.
inline constexpr CodePoint kLowLowered = 0x800;
inline CodePoint low_lower[kLowLowered];
inline bool low_lower_filled = false;

inline const CodePoint* low_lower_table() {
    if (!low_lower_filled) {
        for (CodePoint c = 0; c < kLowLowered; ++c) {
            low_lower[c] = static_cast<CodePoint>(Py_UNICODE_TOLOWER(static_cast<Py_UCS4>(c)));
        }
        low_lower_filled = true;
    }
    return low_lower;
}

}  // namespace char_tables

// A word character is one for which str.isalnum holds: alphabetic, decimal, digit or numeric.
inline bool is_word_char(CodePoint c) {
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
    if (c < 0x10000) {
        if (!char_tables::bmp_word_filled) {
            char_tables::fill_bmp_word();
        }
        return (char_tables::bmp_word[c >> 6] >> (c & 63)) & 1;
    }
    return Py_UNICODE_ISALNUM(static_cast<Py_UCS4>(c));
}

// str.isspace.
inline bool is_space(CodePoint c) {
    return Py_UNICODE_ISSPACE(static_cast<Py_UCS4>(c));
}

// The simple (one code point) lower case of `c`.
inline CodePoint simple_lower(CodePoint c) {
    if (c < 128) {
        return fold_ascii(c);
    }
    if (c < 0x10000) {
        return char_tables::bmp_simple_lower(c);
    }
    return Py_UNICODE_TOLOWER(static_cast<Py_UCS4>(c));
}

// The part of `chars` that str.strip() keeps: [first, second).
template <class Chars>
std::pair<Position, Position> strip_bounds(const Chars& chars) {
    Position begin = 0;
    Position end = chars.size;
    while (begin < end && is_space(chars[begin])) {
        ++begin;
    }
    while (end > begin && is_space(chars[end - 1])) {
        --end;
    }
    return {begin, end};
}

// Eight ASCII characters as one word, the first in the lowest byte.
inline std::uint64_t load_ascii_word(const std::uint8_t* at) {
    std::uint64_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = ((v & 0x00000000ffffffffull) << 32) | (v >> 32);
        v = ((v & 0x0000ffff0000ffffull) << 16) | ((v >> 16) & 0x0000ffff0000ffffull);
        v = ((v & 0x00ff00ff00ff00ffull) << 8) | ((v >> 8) & 0x00ff00ff00ff00ffull);
    }
    return v;
}

// is_word_char for eight ASCII characters loaded by load_ascii_word at once: those that are
// not word characters, as bit 7 of their byte.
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

}  // namespace dictation_text::scan
