// What a match of a phrase produces: a symbol action or a command action.
#pragma once

#include <Python.h>

#include "common/ref.hpp"

namespace dictation_text {

class ActionEntry {
public:
    // {"type": "symbol", "value": value, "original": key}
    static ActionEntry symbol(Ref value, Ref key);
    // {"type": "command", "action": action, "original": phrase, "config_key": config_key}
    static ActionEntry command(Ref action, Ref phrase, Ref config_key);

    // A new action dictionary, its keys in the order above; null with an exception set on
    // failure.
    PyObject* new_dict() const;

    // For an entry of a table that calls reuse: new_dict() copies a dictionary that it fills
    // once, at its first use, which is quicker than filling each new one.
    void keep_template() { keeps_template_ = true; }

private:
    enum class Kind { Symbol, Command };

    PyObject* filled_dict() const;

    Kind kind_ = Kind::Symbol;
    Ref value_;       // symbols
    Ref action_;      // commands
    Ref original_;    // the key or phrase as the caller wrote it
    Ref config_key_;  // commands
    bool keeps_template_ = false;
    mutable Ref template_;  // the dictionary new_dict() copies; never handed out
};

// {"type": "text", "value": text}; a new reference or null.
PyObject* new_text_action(PyObject* text);

}  // namespace dictation_text
