// Objects created once at module initialisation and kept for the life of the process.
#pragma once

#include <Python.h>

namespace dictation_text {

struct Constants {
    PyObject* module_name;  // "dictation_text"

    // Parameter names of the public functions (interned).
    PyObject* text;
    PyObject* word_to_symbol;
    PyObject* command_configs;
    PyObject* engine;
    PyObject* clean_whisper;

    // Method and attribute names (interned).
    PyObject* lower;
    PyObject* strip;
    PyObject* group;
    PyObject* istitle;
    PyObject* sub;
    PyObject* re;

    // Keys and kinds of the action dictionaries (interned); "text" is `text` above.
    PyObject* type;
    PyObject* value;
    PyObject* original;
    PyObject* action;
    PyObject* config_key;
    PyObject* symbol;
    PyObject* command;
    // {"type": "text", "value": ""}, never handed out: text actions are copies of it.
    PyObject* text_action;

    // Whisper clean-up.
    PyObject* leading_run_pattern;
    PyObject* trailing_run_pattern;
    PyObject* sentence_break_pattern;
    PyObject* empty;      // ""
    PyObject* blank;      // " "
    PyObject* group_one;  // the int 1

    // The default of `engine`, bound when it is omitted.
    PyObject* google;
};

extern Constants constants;

// Creates the constants on first use; later calls find them made. -1 with an exception on failure.
int init_constants();

}  // namespace dictation_text
