// Break punctuation, the code points at which a Whisper transcript's sentences meet: . , !
// ? and U+2026 (horizontal ellipsis); and the search for the next one in a text of one byte
// a code point, the part of a transcript's clean-up that reads every code point.
#pragma once

#include <bit>
#include <cstdint>

#include "scan/code_points.hpp"
#include "scan/word_boundaries.hpp"

namespace dictation_text::scan {

inline bool is_break_punctuation(CodePoint c) {
    return c == '.' || c == ',' || c == '!' || c == '?' || c == 0x2026;
}

// The first break punctuation in data[k, end), or end, byte by byte.
inline Position next_break_punctuation_by_bytes(const std::uint8_t* data, Position k,
                                                Position end) {
    while (k < end && !is_break_punctuation(data[k])) {
        ++k;
    }
    return k;
}

#if defined(DICTATION_TEXT_SSE2)
// The same, sixteen bytes at a time with SSE2 (every x86-64 processor has it), the last
// fifteen or fewer byte by byte.
inline Position next_break_punctuation_by_sse2(const std::uint8_t* data, Position k,
                                               Position end) {
    const __m128i two = _mm_set1_epi8(0x02);
    const __m128i full_stop = _mm_set1_epi8('.');
    const __m128i exclamation = _mm_set1_epi8('!');
    const __m128i question = _mm_set1_epi8('?');
    for (; k + 16 <= end; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        const __m128i found =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, two), full_stop),
                         _mm_or_si128(_mm_cmpeq_epi8(v, exclamation), _mm_cmpeq_epi8(v, question)));
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(found));
        if (bits != 0) {
            return k + std::countr_zero(bits);
        }
    }
    return next_break_punctuation_by_bytes(data, k, end);
}
#endif

// The first break punctuation in data[k, end), or end.
inline Position next_break_punctuation(const std::uint8_t* data, Position k, Position end) {
#if defined(DICTATION_TEXT_SSE2)
    return next_break_punctuation_by_sse2(data, k, end);
#else
    return next_break_punctuation_by_bytes(data, k, end);
#endif
}

}  // namespace dictation_text::scan
