/*
 * Fills the one shared `constants` struct with the Python objects that the rest of the module uses
 * by pointer. init_constants() goes through the fields in order and creates those still null, so
 * it can be called again, also after a failure part of the way. The text action comes last because
 * it is built from the strings made before it.
 */
#include "common/constants.hpp"

namespace dictation_text {

// Zero-initialised, so that a null field means "not made yet".
Constants constants{};

namespace {

// Interned names are shared with equal interned strings elsewhere, so dict and attribute lookups
// can usually match them by pointer.
int interned(PyObject** slot, const char* text) {
    if (*slot == nullptr) {
        *slot = PyUnicode_InternFromString(text);
    }
    return *slot ? 0 : -1;
}

int plain(PyObject** slot, const char* utf8) {
    if (*slot == nullptr) {
        *slot = PyUnicode_FromString(utf8);
    }
    return *slot ? 0 : -1;
}

}  // namespace

int init_constants() {
    Constants& c = constants;
    if (interned(&c.module_name, "dictation_text") < 0 || interned(&c.text, "text") < 0 ||
        interned(&c.word_to_symbol, "word_to_symbol") < 0 ||
        interned(&c.command_configs, "command_configs") < 0 || interned(&c.engine, "engine") < 0 ||
        interned(&c.clean_whisper, "clean_whisper") < 0 || interned(&c.lower, "lower") < 0 ||
        interned(&c.strip, "strip") < 0 || interned(&c.group, "group") < 0 ||
        interned(&c.istitle, "istitle") < 0 || interned(&c.sub, "sub") < 0 ||
        interned(&c.re, "re") < 0 || interned(&c.type, "type") < 0 ||
        interned(&c.value, "value") < 0 || interned(&c.original, "original") < 0 ||
        interned(&c.action, "action") < 0 || interned(&c.config_key, "config_key") < 0 ||
        interned(&c.symbol, "symbol") < 0 || interned(&c.command, "command") < 0 ||
        interned(&c.google, "google") < 0) {
        return -1;
    }
    // The break punctuation is . , \u2026 ! ? and \s is whitespace; each pattern is passed to
    // re.sub exactly as written here.
    if (plain(&c.leading_run_pattern, "^[\\.\\,\\\xe2\x80\xa6\\!\\?\\s]+") < 0 ||
        plain(&c.trailing_run_pattern, "[\\.\\,\\\xe2\x80\xa6\\!\\?\\s]+$") < 0 ||
        plain(&c.sentence_break_pattern, "[\\.\\,\\\xe2\x80\xa6\\!\\?]+\\s+(\\w+)") < 0 ||
        plain(&c.empty, "") < 0 || plain(&c.blank, " ") < 0) {
        return -1;
    }
    if (c.group_one == nullptr && (c.group_one = PyLong_FromLong(1)) == nullptr) {
        return -1;
    }
    if (c.text_action == nullptr) {
        // Stored in the struct only once both items are in; a half-filled dict would be taken for
        // a finished one by the next call.
        PyObject* d = PyDict_New();
        if (d == nullptr || PyDict_SetItem(d, c.type, c.text) < 0 ||
            PyDict_SetItem(d, c.value, c.empty) < 0) {
            Py_XDECREF(d);
            return -1;
        }
        c.text_action = d;
    }
    return 0;
}

}  // namespace dictation_text
