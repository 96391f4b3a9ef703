// The lower-cased copy of a text that phrases are compared against, with the map from
// positions of the text to positions of the copy: the subject of one scan.
#pragma once

#include <Python.h>

#include <vector>

#include "common/ref.hpp"
#include "scan/code_points.hpp"
#include "scan/subject.hpp"

namespace dictation_text {

class LoweredText {
public:
    // Makes the copy of the exact str `text`, which must outlive this object. ASCII text is
    // its own copy, folded while it is read, and no copy is made. Returns -1 with an
    // exception set on failure.
    int init(PyObject* text);

    const scan::Subject& subject() const { return subject_; }

private:
    int map_positions(PyObject* text);

    scan::Subject subject_{};
    Ref copy_;
    std::vector<scan::Position> offsets_;
};

}  // namespace dictation_text
