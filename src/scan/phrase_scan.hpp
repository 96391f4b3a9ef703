// The scan shared by both functions: from left to right, at each position where a match may
// start, the longest phrase of the trie that stands between word boundaries.
#pragma once

#include <Python.h>

#include <cstdint>

#include "scan/code_points.hpp"
#include "scan/lowered_text.hpp"
#include "scan/phrase_trie.hpp"

namespace dictation_text {

namespace scan_detail {

// Positions of the text and of its lower-cased copy coincide.
struct SamePositions {
    static constexpr bool kSame = true;
    Py_ssize_t operator()(Py_ssize_t i) const { return i; }
};

// text[k] lowers to copy[offsets[k] .. offsets[k + 1]).
struct MappedPositions {
    static constexpr bool kSame = false;
    const Py_ssize_t* offsets;
    Py_ssize_t operator()(Py_ssize_t i) const { return offsets[i]; }
};

struct Match {
    Py_ssize_t end;
    std::int32_t entry;
};

// The longest phrase that starts at text position `i` and ends at a word boundary: the part
// of the copy that comes from text[i:end] equals the phrase, and text[end] is not a word
// character (or end is the end of the text).
template <class Text, class Lower, class Positions>
Match longest_match(const Text& text, const Lower& lower, const Positions& positions,
                    const PhraseTrie& trie, Py_ssize_t i) {
    Match best{-1, PhraseTrie::kNoEntry};
    Py_ssize_t at = positions(i);  // position in the copy
    Py_ssize_t end = i;            // first text position whose copy starts at or after `at`
    std::int32_t node = PhraseTrie::kRoot;
    while (at < lower.size) {
        node = trie.child(node, lower[at]);
        if (node == PhraseTrie::kNoNode) {
            break;
        }
        ++at;
        const std::int32_t entry = trie.entry(node);
        if constexpr (Positions::kSame) {
            end = at;
        } else {
            while (positions(end) < at) {
                ++end;
            }
        }
        if (entry == PhraseTrie::kNoEntry) {
            continue;
        }
        if constexpr (!Positions::kSame) {
            if (positions(end) != at) {
                continue;  // the phrase ends inside the lower case of one code point
            }
        }
        if (end >= text.size || !is_word_char(text[end])) {
            best = Match{end, entry};
        }
    }
    return best;
}

template <class Text, class Lower, class Positions, class Sink>
int scan_loop(const Text& text, const Lower& lower, const Positions& positions,
              const PhraseTrie& trie, Sink& sink) {
    const Py_ssize_t n = text.size;
    Py_ssize_t i = 0;
    while (i < n) {
        // A match starts only at the start of the text or right behind a non-word character.
        if (i == 0 || !is_word_char(text[i - 1])) {
            const Match m = longest_match(text, lower, positions, trie, i);
            if (m.entry != PhraseTrie::kNoEntry) {
                if (sink.on_match(i, m.end, m.entry) < 0) {
                    return -1;
                }
                i = m.end;
                continue;
            }
        }
        ++i;
    }
    return 0;
}

}  // namespace scan_detail

// Reports every accepted match of `trie` in the exact str `text` to
// `sink.on_match(start, end, entry)`, in text order; matches never overlap. A sink returns
// -1 with an exception set to stop the scan, which then returns -1.
template <class Sink>
int scan_phrases(PyObject* text, const LoweredText& lowered, const PhraseTrie& trie, Sink& sink) {
    using namespace scan_detail;
    if (trie.empty()) {
        return 0;
    }
    if (lowered.folds_ascii()) {
        const CodePoints<Py_UCS1> chars{PyUnicode_1BYTE_DATA(text), PyUnicode_GET_LENGTH(text)};
        const AsciiFolded folded{chars.data, chars.size};
        return scan_loop(chars, folded, SamePositions{}, trie, sink);
    }
    return visit_code_points(text, [&](const auto& chars) -> int {
        return visit_code_points(lowered.copy(), [&](const auto& lower) -> int {
            if (lowered.offsets().empty()) {
                return scan_loop(chars, lower, SamePositions{}, trie, sink);
            }
            return scan_loop(chars, lower, MappedPositions{lowered.offsets().data()}, trie, sink);
        });
    });
}

}  // namespace dictation_text
