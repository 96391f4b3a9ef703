#include "actions/parse_text_to_actions.hpp"

#include "actions/action_entry.hpp"
#include "actions/phrase_table.hpp"
#include "common/ref.hpp"
#include "module/traceback.hpp"
#include "scan/lowered_text.hpp"
#include "scan/phrase_index.hpp"
#include "text/whisper_gate.hpp"

namespace dictation_text {

namespace {

constexpr const char* kTracebackName = "dictation_text.parse_text_to_actions";

// Appends the actions of the scan: the pending text before each match as a text action,
// then the match's own action dictionary.
class ActionSink {
public:
    ActionSink(PyObject* text, PyObject* actions, PhraseTable& table)
        : text_(text), actions_(actions), table_(table) {}

    int on_match(Py_ssize_t start, Py_ssize_t end, std::int32_t entry) {
        if (flush_pending(start) < 0) {
            return -1;
        }
        PyObject* action = table_.entry(entry).dict();
        if (action == nullptr || PyList_Append(actions_, action) < 0) {
            return -1;
        }
        pending_from_ = end;
        return 0;
    }

    // Appends text[pending start:end] as a text action unless it is empty.
    int flush_pending(Py_ssize_t end) {
        if (end <= pending_from_) {
            return 0;
        }
        Ref pending = Ref::steal(PyUnicode_Substring(text_, pending_from_, end));
        Ref action = Ref::steal(pending ? new_text_action(pending.get()) : nullptr);
        if (!action || PyList_Append(actions_, action.get()) < 0) {
            return -1;
        }
        return 0;
    }

private:
    PyObject* text_;
    PyObject* actions_;
    PhraseTable& table_;
    Py_ssize_t pending_from_ = 0;
};

PyObject* fail(int line) {
    add_traceback_entry(kTracebackName, line);
    return nullptr;
}

}  // namespace

PyObject* parse_text_to_actions(PyObject* text, PyObject* word_to_symbol, PyObject* command_configs,
                                PyObject* engine, bool clean_whisper) {
    Ref cleaned = text_after_whisper_gate(text, engine, clean_whisper);
    if (!cleaned) {
        return fail(1);
    }
    PhraseTable table;
    if (table.build(command_configs, word_to_symbol) < 0) {
        return fail(3);
    }
    if (cleaned.get() == Py_None) {
        PyErr_SetString(
            PyExc_TypeError,
            "descriptor 'lower' for 'str' objects doesn't apply to a 'NoneType' object");
        return fail(6);
    }
    LoweredText lowered;
    if (lowered.init(cleaned.get()) < 0) {
        return fail(6);
    }
    PhraseIndex index;
    index.build(cleaned.get(), lowered, table.phrases());
    Ref actions = Ref::steal(PyList_New(0));
    if (!actions) {
        return fail(6);
    }
    ActionSink sink(cleaned.get(), actions.get(), table);
    if (index.scan(cleaned.get(), lowered, sink) < 0 ||
        sink.flush_pending(PyUnicode_GET_LENGTH(cleaned.get())) < 0) {
        return fail(7);
    }
    return actions.release();
}

}  // namespace dictation_text
