// The lower-cased copy of a text that phrases are compared against, with the map from
// positions of the text to positions of the copy: the subject of one scan.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/ref.hpp"
#include "scan/code_points.hpp"
#include "scan/subject.hpp"

namespace dictation_text {

class LoweredText {
public:
    // Makes the copy of the exact str `text`, which must outlive this object: the copy of
    // ASCII text is made here, that of other text by str.lower. Returns -1 with an exception
    // set on failure.
    int init(PyObject* text);

    const scan::Subject& subject() const { return subject_; }

private:
    int map_positions(PyObject* text);

    scan::Subject subject_{};
    Ref copy_;
    std::vector<scan::Position> offsets_;
    // The copy of ASCII text: in place up to the length of an utterance, else on the heap.
    std::array<std::uint8_t, 256> short_ascii_;
    std::unique_ptr<std::uint8_t[]> ascii_;
};

}  // namespace dictation_text
