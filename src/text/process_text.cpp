/*
 * Runs the clean-up gate on the text and gives what it returns to do_replacements. Whichever step
 * fails first ends the call, with a traceback entry carrying that step's line.
 */
#include "text/process_text.hpp"

#include "common/traceback.hpp"
#include "text/do_replacements.hpp"
#include "whisper/whisper_gate.hpp"

namespace dictation_text {

namespace {
constexpr const char* kTracebackName = "dictation_text.process_text";
// The lines of its traceback entries: the clean-up, then the replacements.
enum Line : int { kCleanUpLine = 1, kReplacementsLine = 2 };
static_assert(lines_ascend({kCleanUpLine, kReplacementsLine}));
}  // namespace

PyObject* process_text(PyObject* text, PyObject* word_to_symbol, PyObject* engine,
                       bool clean_whisper, PyObject* globals) {
    Ref cleaned = text_after_whisper_gate(text, engine, clean_whisper, globals);
    if (!cleaned) {
        add_traceback_entry(kTracebackName, kCleanUpLine);
        return nullptr;
    }
    // do_replacements may return the very object it was given, but as a new reference, so the
    // result outlives `cleaned`.
    PyObject* result = do_replacements(cleaned.get(), word_to_symbol);
    if (result == nullptr) {
        add_traceback_entry(kTracebackName, kReplacementsLine);
    }
    return result;
}

}  // namespace dictation_text
