// The phrases of one call, indexed for the scan of one text: as a trie of the phrases, or,
// when the text is short beside the number of phrases, as the spans of the text itself.
// Either way every phrase resolves to an entry slot, and the scan reports, from left to
// right, the longest phrase with an entry that stands between word boundaries.
#pragma once

#include <Python.h>

#include <cstdint>

#include "scan/lowered_text.hpp"
#include "scan/phrase_list.hpp"
#include "scan/phrase_trie.hpp"
#include "scan/text_spans.hpp"
#include "scan/text_walk.hpp"

namespace dictation_text {

static_assert(PhraseTrie::kNoEntry == TextSpans::kNoEntry);

class PhraseIndex {
public:
    static constexpr std::int32_t kNoEntry = PhraseTrie::kNoEntry;

    // Indexes `phrases` for the exact str `text` with its copy `lowered`. Each phrase takes
    // the slot of its form when the slot is free or the phrase replaces; a form that cannot
    // occur in the text is dropped.
    void build(PyObject* text, const LoweredText& lowered, const PhraseList& phrases);

    // Calls sink.on_match(start, end, entry) for each accepted match in text order; a sink
    // returns -1 with an exception set to stop, and then so does scan.
    template <class Sink>
    int scan(PyObject* text, const LoweredText& lowered, Sink& sink) const {
        if (use_spans_) {
            return spans_.scan(sink);
        }
        if (trie_.empty()) {
            return 0;
        }
        if (lowered.folds_ascii()) {
            return scan_trie_ascii(PyUnicode_1BYTE_DATA(text), PyUnicode_GET_LENGTH(text), sink);
        }
        return visit_lowered(text, lowered,
                             [&](const auto& chars, const auto& lower, const auto& positions) {
                                 return scan_trie(chars, lower, positions, sink);
                             });
    }

private:
    template <class Text, class Lower, class Positions, class Sink>
    int scan_trie(const Text& chars, const Lower& lower, const Positions& positions,
                  Sink& sink) const {
        const Py_ssize_t n = chars.size;
        Py_ssize_t i = 0;
        bool after_word = false;  // chars[i - 1] is a word character
        while (i < n) {
            // A match starts only at the start of the text or right behind a non-word
            // character, and only with the first two code points of some phrase. The tests
            // are made for every position without a branch between them: most fail.
            const Py_ssize_t at = positions(i);
            const Py_UCS4 second = at + 1 < lower.size ? lower[at + 1] : PhraseTrie::kNoCodePoint;
            const bool start = !after_word & trie_.may_start(lower[at], second);
            if (start) {
                const Match m = longest_match(chars, lower, positions, i);
                if (m.entry != kNoEntry) {
                    if (sink.on_match(i, m.end, m.entry) < 0) {
                        return -1;
                    }
                    i = m.end;
                    after_word = is_word_char(chars[i - 1]);
                    continue;
                }
            }
            after_word = is_word_char(chars[i]);
            ++i;
        }
        return 0;
    }

    struct Match {
        Py_ssize_t end;
        std::int32_t entry;
    };

    // The scan of scan_trie for ASCII text, sixteen positions at a time: it finds the
    // positions behind a non-word character, keeps those that begin with the first two code
    // points of a phrase, and branches only when one is left, so that the many words that no
    // phrase starts with cost no mispredicted branch each.
    template <class Sink>
    int scan_trie_ascii(const Py_UCS1* data, Py_ssize_t n, Sink& sink) const {
        const AsciiFolded lower{data, n};
        Py_ssize_t i = 0;
        bool after_word = false;  // data[i - 1] is a word character
        while (i < n) {
            Py_ssize_t start = i;
            if (i + 17 <= n) {
                const std::uint64_t non_word_low = ascii_non_word(load_ascii_word(data + i));
                const std::uint64_t non_word_high = ascii_non_word(load_ascii_word(data + i + 8));
                const std::uint64_t starts_low = (non_word_low << 8) | (after_word ? 0 : 0x80);
                const std::uint64_t starts_high = (non_word_high << 8) | (non_word_low >> 56);
                const std::uint64_t low = phrase_starts(starts_low, lower, i);
                const std::uint64_t high = phrase_starts(starts_high, lower, i + 8);
                if ((low | high) == 0) {
                    i += 16;
                    after_word = (non_word_high >> 63) == 0;
                    continue;
                }
                start =
                    low != 0 ? i + std::countr_zero(low) / 8 : i + 8 + std::countr_zero(high) / 8;
            } else {
                const Py_UCS4 second = i + 1 < n ? lower[i + 1] : PhraseTrie::kNoCodePoint;
                if (after_word || !trie_.may_start(lower[i], second)) {
                    after_word = is_word_char(data[i]);
                    ++i;
                    continue;
                }
            }
            const auto [end, entry] = trie_.longest_in_ascii(data, n, start);
            if (entry == kNoEntry) {
                i = start + 1;
                after_word = is_word_char(data[start]);
                continue;
            }
            if (sink.on_match(start, end, entry) < 0) {
                return -1;
            }
            i = end;
            after_word = is_word_char(data[i - 1]);
        }
        return 0;
    }

    // Of the positions in `starts` (bit 7 of byte k for position at + k), those where some
    // phrase may begin, judged by their first two code points.
    std::uint64_t phrase_starts(std::uint64_t starts, const AsciiFolded& lower,
                                Py_ssize_t at) const {
        std::uint64_t kept = 0;
        for (std::uint64_t rest = starts; rest != 0; rest &= rest - 1) {
            const int bit = std::countr_zero(rest);
            const Py_ssize_t p = at + bit / 8;
            kept |= static_cast<std::uint64_t>(trie_.may_start_ascii(lower[p], lower[p + 1]))
                    << bit;
        }
        return kept;
    }

    // The longest phrase with an entry that reads the copy from text position i on and ends
    // at a word boundary.
    template <class Text, class Lower, class Positions>
    Match longest_match(const Text& chars, const Lower& lower, const Positions& positions,
                        Py_ssize_t i) const {
        PhraseTrie::Cursor at;
        Match best{i, kNoEntry};
        walk_copy(
            chars, lower, positions, i,
            [&](Py_UCS4 c) {
                if (!trie_.advance(at, c)) {
                    return Step::Stop;
                }
                return trie_.entry(at) == kNoEntry ? Step::Go : Step::Test;
            },
            [&](Py_ssize_t end) {
                best = Match{end, trie_.entry(at)};
            });
        return best;
    }

    template <class Chars>
    std::int32_t* entry_slot(const Chars& cps) {
        return use_spans_ ? spans_.entry_slot(cps) : &trie_.entry_slot(cps);
    }

    bool use_spans_ = false;
    PhraseTrie trie_;
    TextSpans spans_;
};

}  // namespace dictation_text
