// Keys and command phrases turned into the phrases the scan compares: their normalised
// form, s.lower() then .strip(), as code points.
#pragma once

#include <Python.h>

#include "scan/code_points.hpp"
#include "scan/entries.hpp"
#include "scan/phrase_list.hpp"

namespace dictation_text {

// Adds to `phrases` the phrase of the exact str `s` for `entry`: its normalised form, read
// in place from `s` when it is ASCII (then `s` must outlive the list), else made in
// `scratch` and copied. An exact str lowers without running Python code. 1 when the phrase
// is added, 0 when its form is empty, -1 with an exception set on failure.
int add_str_phrase(scan::PhraseList& phrases, PyObject* s, scan::Entry entry,
                   scan::SameForm same_form, scan::CodePointBuffer& scratch);

// The same for a key that is not an exact str, through its own methods: key.lower().strip(),
// whose result must be an exact str or None (which counts as empty); else TypeError
// "Expected str, got <type>".
int add_key_phrase_by_its_methods(scan::PhraseList& phrases, PyObject* key, scan::Entry entry,
                                  scan::SameForm same_form, scan::CodePointBuffer& scratch);

}  // namespace dictation_text
