// What a match of a phrase produces: a symbol action or a command action.
#pragma once

#include <Python.h>

#include "common/ref.hpp"

namespace dictation_text {

class ActionEntry {
public:
    // {"type": "symbol", "value": value, "original": key}
    static ActionEntry symbol(Ref value, Ref original);
    // {"type": "command", "action": action, "original": phrase, "config_key": config_key}
    static ActionEntry command(Ref action, Ref original, Ref config_key);

    // The action dictionary, made at the first match; every later match of the phrase in the
    // same call gets the same object. Borrowed; null with an exception set on failure.
    PyObject* dict();

private:
    bool is_command_ = false;
    Ref first_;  // value or action
    Ref original_;
    Ref config_key_;
    Ref dict_;
};

// {"type": "text", "value": text}; a new reference or null.
PyObject* new_text_action(PyObject* text);

}  // namespace dictation_text
