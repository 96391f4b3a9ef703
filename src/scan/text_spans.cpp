/*
 * Turns a text into an index of its own spans, so that phrases are looked up in the text instead
 * of the text in the phrases. Each span from a possible start to a possible end is first recorded
 * with its hash, then equal readings are merged into one content through an open-addressing table.
 * Entries are kept per content, so they can be assigned only after the merge.
 */
#include "scan/text_spans.hpp"

#include <algorithm>
#include <bit>

#include "scan/text_walk.hpp"
#include "scan/word_boundaries.hpp"

namespace dictation_text::scan {

namespace {
constexpr std::int32_t kFree = -1;
}

void TextSpans::build(const Subject& subject, const PhraseList& phrases) {
    index_spans(subject, static_cast<Position>(phrases.longest()));
    assign_entries(phrases, [&](const auto& cps) { return entry_slot(cps); });
}

void TextSpans::index_spans(const Subject& subject, Position longest) {
    visit(subject, [&](const auto& chars, const auto& lower, const auto& positions) {
        spans_.reserve(static_cast<size_t>(std::min<Position>(lower.size, 64)) * 2);
        contents_.reserve(spans_.capacity());
        // Contents refer to this copy by offset and length, so they can be compared after the
        // visit, whatever the unit type was.
        copy_.resize(static_cast<size_t>(lower.size));
        for (Position k = 0; k < lower.size; ++k) {
            copy_[static_cast<size_t>(k)] = lower[k];
        }
        // Spans are found before the table is sized; hash them into it afterwards.
        for (Position i = next_start(chars, 0); i < chars.size; i = next_start(chars, i + 1)) {
            // One hash runs on through all the ends of a start, so a longer span doesn't rehash
            // the shorter ones.
            PhraseHash hash;
            const Position from = positions(i);
            Position read = 0;
            walk_copy(
                chars, lower, positions, i,
                [&](CodePoint c) {
                    if (read == longest) {
                        return false;
                    }
                    hash.add(c);
                    ++read;
                    return true;
                },
                [&](Position end) {
                    contents_.push_back(Content{hash.value, from, read});
                    spans_.push_back(Span{i, end, -1});
                });
        }
    });
    // At most half the slots fill, so a probe always meets a free one: 3 spans give bit_ceil(8) =
    // 8 slots, none give 2.
    const size_t capacity = std::bit_ceil(spans_.size() * 2 + 2);
    table_.assign(capacity, kFree);
    // readings[k] belongs to spans_[k]; contents_ starts again empty and takes only distinct ones.
    std::vector<Content> readings;
    readings.swap(contents_);
    for (size_t k = 0; k < spans_.size(); ++k) {
        const Content& r = readings[k];
        spans_[k].content = add_span_content(r.hash, r.from, r.length);
        longest_ = std::max(longest_, r.length);
    }
    entries_.assign(contents_.size(), kNoEntry);
}

std::int32_t TextSpans::add_span_content(std::uint64_t hash, Position from, Position length) {
    const std::int32_t found =
        find_content(hash, CodePoints<CodePoint>{copy_.data() + from, length});
    if (found != kFree) {
        return found;
    }
    const auto id = static_cast<std::int32_t>(contents_.size());
    contents_.push_back(Content{hash, from, length});
    const size_t mask = table_.size() - 1;
    size_t slot = static_cast<size_t>(hash) & mask;
    // Linear probing, wrapping by the mask: with 8 slots, 7 is followed by 0.
    while (table_[slot] != kFree) {
        slot = (slot + 1) & mask;
    }
    table_[slot] = id;
    return id;
}

}  // namespace dictation_text::scan
