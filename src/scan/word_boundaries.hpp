// Where a match may start and end: only between word boundaries. A match starts at the
// start of the text or right behind a character that is not a word character, and ends at
// the end of the text or right before one. Every scan judges its starts and ends here.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "scan/char_database.hpp"
#include "scan/code_points.hpp"

namespace dictation_text::scan {

// The first position at or after i where a match may start (text.size when there is none).
template <class Text>
Position next_start(const Text& text, Position i) {
    if (i == 0 || i >= text.size || !is_word_char(text[i - 1])) {
        return i < text.size ? i : text.size;
    }
    while (i < text.size && is_word_char(text[i])) {
        ++i;
    }
    return i < text.size ? i + 1 : text.size;
}

// Whether a match may end at position `end` of `text`.
template <class Text>
bool may_end_at(const Text& text, Position end) {
    return end >= text.size || !is_word_char(text[end]);
}

// The ASCII scan judges this many positions at once.
inline constexpr Position kAsciiBlock = 16;

// The starts among the ASCII positions [0, kAsciiBlock) of `block`, as next_start finds
// them: bit k is set when a match may start at position k. `after_word` tells whether the
// character before the block is a word character (false at the start of the text). Two
// ways to the same bits: eight characters at a time in a 64-bit word, anywhere, and sixteen
// at a time with SSE2, where the processor has it (every x86-64 one).
inline unsigned ascii_block_starts_by_words(const std::uint8_t* block, bool after_word) {
    // Bit k of the result for bit 7 of byte k of `bytes` (k < 8), the other bits clear.
    auto gather = [](std::uint64_t bytes) {
        return static_cast<unsigned>(
            (((bytes >> 7) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
    };
    const unsigned non_word = gather(ascii_non_word(load_ascii_word(block))) |
                              gather(ascii_non_word(load_ascii_word(block + 8))) << 8;
    return ((non_word << 1) | (after_word ? 0u : 1u)) & 0xffffu;
}

#if defined(__SSE2__) || defined(_M_X64)
#define DICTATION_TEXT_SSE2 1
inline unsigned ascii_block_starts_by_sse2(const std::uint8_t* block, bool after_word) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    // For ASCII bytes, c lies in [low, high] exactly when c - low - 128, as a signed byte,
    // is below high - low - 127.
    auto in_range = [](__m128i c, char low, char high) {
        const __m128i shifted = _mm_sub_epi8(c, _mm_set1_epi8(static_cast<char>(low + 128)));
        return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(high - low - 127)));
    };
    const __m128i letter = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i digit = in_range(v, '0', '9');
    const auto word = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letter, digit)));
    return ((~word << 1) | (after_word ? 0u : 1u)) & 0xffffu;
}
#endif

inline unsigned ascii_block_starts(const std::uint8_t* block, bool after_word) {
#if defined(DICTATION_TEXT_SSE2)
    return ascii_block_starts_by_sse2(block, after_word);
#else
    return ascii_block_starts_by_words(block, after_word);
#endif
}

}  // namespace dictation_text::scan
