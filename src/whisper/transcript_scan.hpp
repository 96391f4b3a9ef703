// Where the clean-up's three substitutions act on a text, found in one pass over its code
// points: the runs that the leading-run and trailing-run patterns remove, and each match of
// the sentence-break pattern, as re.sub finds them, left to right.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "scan/break_punctuation.hpp"
#include "scan/char_database.hpp"
#include "scan/code_points.hpp"
#include "strings/title_case.hpp"

namespace dictation_text {

// The first break punctuation of chars[k, end), or end.
template <class Chars>
scan::Position next_break_punctuation(const Chars& chars, scan::Position k, scan::Position end) {
    using Unit = std::remove_cv_t<std::remove_pointer_t<decltype(chars.data)>>;
    if constexpr (sizeof(Unit) == 1) {
        return scan::next_break_punctuation(chars.data, k, end);
    } else {
        while (k < end && !scan::is_break_punctuation(chars[k])) {
            ++k;
        }
        return k;
    }
}

// A code point of the class [\.\,\…\!\?\s] of the leading-run and trailing-run patterns.
inline bool in_end_run(scan::CodePoint c) {
    return scan::is_break_punctuation(c) || scan::is_space(c);
}

// A code point as the sentence-break pattern and str.istitle read a word: \w of a str
// pattern (a word character or the underscore) of its letter case, or not \w.
constexpr unsigned char kNotWord = 3;

inline unsigned char word_case(scan::CodePoint c) {
    static constexpr auto kAscii = [] {
        std::array<unsigned char, 128> table{};
        for (scan::CodePoint ch = 0; ch < 128; ++ch) {
            const LetterCase letter = ascii_letter_case(ch);
            const bool word = ch == '_' || ch - '0' < 10u || letter != LetterCase::Uncased;
            table[ch] = word ? static_cast<unsigned char>(letter) : kNotWord;
        }
        return table;
    }();
    if (c < 128) {
        return kAscii[c];
    }
    return scan::is_word_char(c) ? static_cast<unsigned char>(letter_case(c)) : kNotWord;
}

// The part of a text that str.strip() keeps, [strip_begin, strip_end), and the part that
// is left once the leading and the trailing run of break punctuation and whitespace are
// removed from it as well, [begin, end) (empty, begin == end, when nothing else is left).
struct KeptPart {
    scan::Position strip_begin;
    scan::Position strip_end;
    scan::Position begin;
    scan::Position end;
};

template <class Chars>
KeptPart kept_part(const Chars& chars) {
    const auto [strip_begin, strip_end] = scan::strip_bounds(chars);
    scan::Position begin = strip_begin;
    scan::Position end = strip_end;
    while (begin < end && in_end_run(chars[begin])) {
        ++begin;
    }
    while (end > begin && in_end_run(chars[end - 1])) {
        --end;
    }
    return {strip_begin, strip_end, begin, end};
}

// One match of the sentence-break pattern [\.\,\…\!\?]+\s+(\w+): the break punctuation and
// whitespace [start, word), then the word, group 1, [word, end), and whether str.istitle
// holds for the word.
struct SentenceBreak {
    scan::Position start;
    scan::Position word;
    scan::Position end;
    bool title;
};

// Calls found(SentenceBreak) for each match of the sentence-break pattern in chars[begin,
// end), left to right, as re.sub finds them. Break punctuation and whitespace have no code
// point in common, nor whitespace and \w, so the pattern matches at a run of break punctuation
// exactly when the whole run is followed by whitespace and the whole whitespace run by \w;
// the match then starts at the run's first code point and takes the whole run of \w. Where it
// does not match, it matches at no later code point of the run either. Each code point is
// read once.
template <class Chars, class Found>
void find_sentence_breaks(const Chars& chars, scan::Position begin, scan::Position end,
                          Found&& found) {
    scan::Position k = begin;
    while ((k = next_break_punctuation(chars, k, end)) < end) {
        const scan::Position start = k;
        do {
            ++k;
        } while (k < end && scan::is_break_punctuation(chars[k]));
        const scan::Position blank = k;
        while (k < end && scan::is_space(chars[k])) {
            ++k;
        }
        if (k == blank || k == end) {
            continue;
        }
        const scan::Position word = k;
        TitleCase title;
        while (k < end) {
            const unsigned char c = word_case(chars[k]);
            if (c == kNotWord) {
                break;
            }
            title.add(static_cast<LetterCase>(c));
            ++k;
        }
        if (k > word) {
            found(SentenceBreak{start, word, k, title.holds()});
        }
    }
}

}  // namespace dictation_text
