// The normalised phrases of a table in the order they were met, each with the entry it
// stands for, before they are indexed for the scan.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scan/code_points.hpp"
#include "scan/entries.hpp"

namespace dictation_text::scan {

class PhraseList {
public:
    struct Phrase {
        const std::uint8_t* ascii;  // the phrase's ASCII code points, folded as read; or null
        size_t from;                // else: its code points in the list's own buffer
        size_t length;              // > 0
        Entry entry;
        SameForm same_form;
    };

    void reserve(size_t phrases) { phrases_.reserve(phrases); }

    // A phrase whose normalised form is `form` (not empty); the list keeps a copy.
    void add(const CodePointBuffer& form, Entry entry, SameForm same_form) {
        phrases_.push_back(Phrase{nullptr, code_points_.size(), form.size(), entry, same_form});
        code_points_.insert(code_points_.end(), form.begin(), form.end());
        counted(form.size());
    }

    // A phrase whose normalised form is the ASCII text [data, data + length) lower-cased
    // (length > 0). The list reads it in place: it must outlive the list.
    void add_ascii(const std::uint8_t* data, size_t length, Entry entry, SameForm same_form) {
        phrases_.push_back(Phrase{data, 0, length, entry, same_form});
        counted(length);
    }

    // Calls f with the normalised form of `p` as code points (AsciiFolded or CodePoints).
    template <class F>
    decltype(auto) visit(const Phrase& p, F&& f) const {
        const auto length = static_cast<Position>(p.length);
        if (p.ascii != nullptr) {
            return f(AsciiFolded{p.ascii, length});
        }
        return f(CodePoints<CodePoint>{code_points_.data() + p.from, length});
    }

    const std::vector<Phrase>& phrases() const { return phrases_; }
    bool empty() const { return phrases_.empty(); }
    size_t total_length() const { return total_length_; }
    size_t longest() const { return longest_; }

private:
    void counted(size_t length) {
        total_length_ += length;
        longest_ = std::max(longest_, length);
    }

    std::vector<Phrase> phrases_;
    CodePointBuffer code_points_;
    size_t total_length_ = 0;
    size_t longest_ = 0;
};

// The entry that a form keeps once `p` has it too, where the phrases of that form before `p`
// in list order left it `kept` (kNoEntry when there were none): by p's SameForm rule.
inline Entry kept_entry(Entry kept, const PhraseList::Phrase& p) {
    return kept == kNoEntry || p.same_form == SameForm::Replaces ? p.entry : kept;
}

// Gives each phrase of `phrases` the slot of its form, `slot_of(cps)` (null when the form is
// dropped), by the phrase's SameForm rule.
template <class SlotOf>
void assign_entries(const PhraseList& phrases, SlotOf&& slot_of) {
    for (const PhraseList::Phrase& p : phrases.phrases()) {
        Entry* slot = phrases.visit(p, slot_of);
        if (slot != nullptr) {
            *slot = kept_entry(*slot, p);
        }
    }
}

}  // namespace dictation_text::scan
