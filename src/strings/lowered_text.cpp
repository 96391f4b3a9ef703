#include "strings/lowered_text.hpp"

#include "common/constants.hpp"
#include "strings/lower_case.hpp"
#include "strings/str_units.hpp"

namespace dictation_text {

namespace {

// The number of code points that str.lower makes of `c`, asked of str.lower itself; used only
// if lowered_length() does not add up to the copy's length.
Py_ssize_t lowered_length_of(Py_UCS4 c) {
    if (c < 128) {
        return 1;
    }
    Ref one = Ref::steal(PyUnicode_FromOrdinal(static_cast<int>(c)));
    if (!one) {
        return -1;
    }
    Ref lowered = Ref::steal(PyObject_CallMethodNoArgs(one.get(), constants.lower));
    return lowered ? PyUnicode_GET_LENGTH(lowered.get()) : -1;
}

// Whether str.lower lowers `text` code point by code point, each to its simple lower case:
// unless it holds U+0130, which lowers to two, or a capital sigma, which lowers by its
// neighbours. A text of one byte a code point holds neither.
bool lowers_by_code_point(PyObject* text) {
    if (PyUnicode_KIND(text) == PyUnicode_1BYTE_KIND) {
        return true;
    }
    return scan::visit(units_of(text), [](const auto& chars) {
        // Without an early exit, so that the compiler reads the loop a block at a time.
        const auto* data = chars.data;
        unsigned found = 0;
        for (scan::Position k = 0; k < chars.size; ++k) {
            found |= static_cast<unsigned>(data[k] == kCapitalIWithDotAbove) |
                     static_cast<unsigned>(data[k] == kCapitalSigma);
        }
        return found == 0;
    });
}

}  // namespace

int LoweredText::init(PyObject* text) {
    if (PyUnicode_IS_ASCII(text)) {
        subject_ = scan::Subject::ascii(PyUnicode_1BYTE_DATA(text), PyUnicode_GET_LENGTH(text));
        return 0;
    }
    if (lowers_by_code_point(text)) {
        subject_ = scan::Subject::lowered_as_read(units_of(text));
        return 0;
    }
    copy_ = Ref::steal(PyObject_CallMethodNoArgs(text, constants.lower));
    if (!copy_) {
        return -1;
    }
    subject_ = scan::Subject::with_copy(units_of(text), units_of(copy_.get()), nullptr);
    if (PyUnicode_GET_LENGTH(copy_.get()) == PyUnicode_GET_LENGTH(text)) {
        return 0;
    }
    if (map_positions(text) < 0) {
        return -1;
    }
    subject_.offsets = offsets_.data();
    return 0;
}

int LoweredText::map_positions(PyObject* text) {
    const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    const Py_ssize_t copy_length = PyUnicode_GET_LENGTH(copy_.get());
    offsets_.resize(static_cast<size_t>(n) + 1);
    scan::visit(units_of(text), [&](const auto& chars) {
        Py_ssize_t at = 0;
        for (Py_ssize_t k = 0; k < n; ++k) {
            offsets_[static_cast<size_t>(k)] = at;
            at += lowered_length(chars[k]);
        }
        offsets_[static_cast<size_t>(n)] = at;
    });
    if (offsets_.back() == copy_length) {
        return 0;
    }
    // A Unicode database with other multi-code-point lower cases: ask str.lower per code point.
    return scan::visit(units_of(text), [&](const auto& chars) -> int {
        Py_ssize_t total = 0;
        for (Py_ssize_t k = 0; k < n; ++k) {
            offsets_[static_cast<size_t>(k)] = total;
            const Py_ssize_t length = lowered_length_of(chars[k]);
            if (length < 0) {
                return -1;
            }
            total += length;
        }
        offsets_[static_cast<size_t>(n)] = total;
        if (total != copy_length) {
            PyErr_SetString(PyExc_SystemError, "lower-cased text does not match its code points");
            return -1;
        }
        return 0;
    });
}

}  // namespace dictation_text
