#include "text/process_text.hpp"

#include "module/traceback.hpp"
#include "text/do_replacements.hpp"
#include "text/whisper_gate.hpp"

namespace dictation_text {

namespace {
constexpr const char* kTracebackName = "dictation_text.process_text";
}

PyObject* process_text(PyObject* text, PyObject* word_to_symbol, PyObject* engine,
                       bool clean_whisper) {
    Ref cleaned = text_after_whisper_gate(text, engine, clean_whisper);
    if (!cleaned) {
        add_traceback_entry(kTracebackName, 1);
        return nullptr;
    }
    PyObject* result = do_replacements(cleaned.get(), word_to_symbol);
    if (result == nullptr) {
        add_traceback_entry(kTracebackName, 2);
    }
    return result;
}

}  // namespace dictation_text
