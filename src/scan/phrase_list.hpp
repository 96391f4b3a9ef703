// The normalised phrases of one call in the order they were met, each with the entry it
// stands for, before they are indexed for the scan.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scan/code_points.hpp"
#include "scan/normalised.hpp"

namespace dictation_text {

class PhraseList {
public:
    struct Phrase {
        const Py_UCS1* ascii;  // the phrase's ASCII code points, folded as read; or null
        size_t from;           // else: its code points in the list's own buffer
        size_t length;         // > 0
        std::int32_t entry;
        bool replaces;  // takes the slot from an earlier phrase of the same form
    };

    void reserve(size_t phrases) { phrases_.reserve(phrases); }

    // A phrase whose normalised form is in `form`; the list keeps a copy.
    void add(const CodePointBuffer& form, std::int32_t entry, bool replaces) {
        phrases_.push_back(Phrase{nullptr, code_points_.size(), form.size(), entry, replaces});
        code_points_.insert(code_points_.end(), form.begin(), form.end());
        counted(form.size());
    }

    // A phrase whose normalised form is the ASCII text `chars` lower-cased. The str that holds
    // `chars` must outlive the list.
    void add_ascii(AsciiForm form, std::int32_t entry, bool replaces) {
        phrases_.push_back(Phrase{form.data, 0, form.length, entry, replaces});
        counted(form.length);
    }

    // The phrase of the exact str `s`: its normalised form, read in place from `s` when it is
    // ASCII (then `s` must outlive the list), else made in `scratch` and copied. 1 when the
    // phrase is added, 0 when its form is empty, -1 with an exception set on failure.
    int add_str(PyObject* s, std::int32_t entry, bool replaces, CodePointBuffer& scratch) {
        AsciiForm ascii{};
        if (ascii_form(s, ascii)) {
            if (ascii.length == 0) {
                return 0;
            }
            add_ascii(ascii, entry, replaces);
            return 1;
        }
        if (normalise_str(s, scratch) < 0) {
            return -1;
        }
        if (scratch.empty()) {
            return 0;
        }
        add(scratch, entry, replaces);
        return 1;
    }

    // Calls f with the normalised form of `p` as code points (AsciiFolded or CodePoints).
    template <class F>
    decltype(auto) visit(const Phrase& p, F&& f) const {
        const auto length = static_cast<Py_ssize_t>(p.length);
        if (p.ascii != nullptr) {
            return f(AsciiFolded{p.ascii, length});
        }
        return f(CodePoints<Py_UCS4>{code_points_.data() + p.from, length});
    }

    const std::vector<Phrase>& phrases() const { return phrases_; }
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

}  // namespace dictation_text
