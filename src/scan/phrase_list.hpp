// The normalised phrases of one call in the order they were met, each with the entry it
// stands for, before they are indexed for the scan.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scan/normalised.hpp"

namespace dictation_text {

class PhraseList {
public:
    struct Phrase {
        size_t from;     // in code_points()
        size_t length;   // > 0
        std::int32_t entry;
        bool replaces;   // takes the slot from an earlier phrase of the same form
    };

    void reserve(size_t phrases, size_t code_points) {
        phrases_.reserve(phrases);
        code_points_.reserve(code_points);
    }

    void add(const CodePointBuffer& form, std::int32_t entry, bool replaces) {
        phrases_.push_back(Phrase{code_points_.size(), form.size(), entry, replaces});
        code_points_.insert(code_points_.end(), form.begin(), form.end());
        longest_ = std::max(longest_, form.size());
    }

    const std::vector<Phrase>& phrases() const { return phrases_; }
    const Py_UCS4* code_points(const Phrase& p) const { return code_points_.data() + p.from; }
    size_t total_length() const { return code_points_.size(); }
    size_t longest() const { return longest_; }

private:
    std::vector<Phrase> phrases_;
    CodePointBuffer code_points_;
    size_t longest_ = 0;
};

}  // namespace dictation_text
