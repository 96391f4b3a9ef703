/*
 * Joins Python's calling convention to the two text functions. Constant tables describe the
 * parameters; an entry function hands its table and the raw arguments to bind_arguments, runs the
 * C++ body on the bound values inside with_python_errors, and adds a traceback entry when the
 * result is null. The two factories at the end wrap the entries in function objects for the module
 * namespace. The entries pass on module_state.globals, so the module's exec step must have set it
 * before a call.
 */
#include "module/functions.hpp"

#include <iterator>

#include "actions/parse_text_to_actions.hpp"
#include "common/constants.hpp"
#include "common/errors.hpp"
#include "common/thread_end.hpp"
#include "common/traceback.hpp"
#include "module/binding.hpp"
#include "module/state.hpp"
#include "text/process_text.hpp"

namespace dictation_text {

namespace {

// Differs from kBindingLine, so a traceback tells a refused call (1) from a failing body (2).
constexpr int kBodyLine = 2;  // the line of the function's entry when its body fails

// The order fixes both the positional order and the slot numbers that the entry reads from
// bound.values. The table holds addresses of the constants, not their values, so it can be built
// at compile time and read the objects at each call.
constexpr Parameter process_text_parameters[] = {
    {&constants.text, ArgumentType::Str, nullptr},
    {&constants.word_to_symbol, ArgumentType::Dict, nullptr},
    {&constants.engine, ArgumentType::Str, &constants.google},
    {&constants.clean_whisper, ArgumentType::Truth, nullptr},
};

constexpr Parameter parse_text_to_actions_parameters[] = {
    {&constants.text, ArgumentType::Str, nullptr},
    {&constants.word_to_symbol, ArgumentType::Dict, nullptr},
    {&constants.command_configs, ArgumentType::List, nullptr},
    {&constants.engine, ArgumentType::Str, &constants.google},
    {&constants.clean_whisper, ArgumentType::Truth, nullptr},
};

// The 2 covers text and word_to_symbol; engine and clean_whisper may be omitted.
const Signature process_text_signature = {
    "process_text", "dictation_text.process_text", 2, process_text_parameters};

const Signature parse_text_to_actions_signature = {
    "parse_text_to_actions", "dictation_text.parse_text_to_actions", 3,
    parse_text_to_actions_parameters};

// The longer table fills all five slots; a sixth parameter needs a larger kMaxParameters, or
// binding would write past the array.
static_assert(std::size(parse_text_to_actions_parameters) <= kMaxParameters);
// bind_common_call ignores a default on a Truth parameter while bind_values would apply it, so
// with one the two paths could disagree.
static_assert(truth_has_no_default(process_text_parameters) &&
              truth_has_no_default(parse_text_to_actions_parameters));

// Each entry catches a forced unwind, through with_python_errors.
DICTATION_TEXT_CATCHES_FORCED_UNWIND
PyObject* process_text_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    // Holds its own references to the arguments until the entry returns, so they outlive the body.
    BoundArguments bound;
    // No entry is added here on failure: bind_arguments has already added the one that is due.
    if (bind_arguments(process_text_signature, args, nargs, kwnames, bound) < 0) {
        return nullptr;
    }
    PyObject* result = with_python_errors([&] {
        return process_text(bound.values[0].get(), bound.values[1].get(), bound.values[2].get(),
                            bound.truth, module_state.globals);
    });
    if (result == nullptr) {
        add_traceback_entry(process_text_signature.traceback_name, kBodyLine);
    }
    return result;
}

DICTATION_TEXT_CATCHES_FORCED_UNWIND
PyObject* parse_text_to_actions_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
    BoundArguments bound;
    if (bind_arguments(parse_text_to_actions_signature, args, nargs, kwnames, bound) < 0) {
        return nullptr;
    }
    // Slots 0 to 3 are text, word_to_symbol, command_configs and engine. Slot 4, clean_whisper,
    // stays empty and arrives as bound.truth.
    PyObject* result = with_python_errors([&] {
        return parse_text_to_actions(bound.values[0].get(), bound.values[1].get(),
                                     bound.values[2].get(), bound.values[3].get(), bound.truth,
                                     module_state.globals);
    });
    if (result == nullptr) {
        add_traceback_entry(parse_text_to_actions_signature.traceback_name, kBodyLine);
    }
    return result;
}

// The first lines give the signature that inspect.signature reports.
PyMethodDef process_text_def = {
    "process_text",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(process_text_entry)),
    METH_FASTCALL | METH_KEYWORDS,
    "process_text(text, word_to_symbol, engine='google', clean_whisper=True)\n"
    "--\n"
    "\n"
    "Заменяет произнесённые слова в тексте на символы.\n"
    "\n"
    "Args:\n"
    "    text: исходный текст\n"
    "    word_to_symbol: словарь замен (слово или фраза -> символ)\n"
    "    engine: название движка распознавания (например, \"whisper\" или \"google\")\n"
    "    clean_whisper: выполнять ли очистку текста Whisper (по умолчанию True)\n",
};

// The flags tell the interpreter the entry's real parameter list, which the cast hides. The
// signature line in the text is not derived from the parameter table, so a changed default must be
// edited in both.
PyMethodDef parse_text_to_actions_def = {
    "parse_text_to_actions",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(parse_text_to_actions_entry)),
    METH_FASTCALL | METH_KEYWORDS,
    "parse_text_to_actions(text, word_to_symbol, command_configs, engine='google', "
    "clean_whisper=True)\n"
    "--\n"
    "\n"
    "Разбирает текст на список действий.\n"
    "\n"
    "Возвращает действия в виде списка словарей, например:\n"
    "    {\"type\": \"text\", \"value\": \"Привет \"}\n"
    "    {\"type\": \"symbol\", \"value\": \",\", \"original\": \"запятая\"}\n"
    "    {\"type\": \"command\", \"action\": \"stop_mic\", \"original\": \"стоп\"}\n",
};

}  // namespace

// The null self arrives as the entry's unused first argument; the last argument becomes the
// function's __module__.
PyObject* new_process_text_function() {
    return PyCFunction_NewEx(&process_text_def, nullptr, constants.module_name);
}

// The function object keeps a pointer to the definition, not a copy, which is why the definition
// is a static object.
PyObject* new_parse_text_to_actions_function() {
    return PyCFunction_NewEx(&parse_text_to_actions_def, nullptr, constants.module_name);
}

}  // namespace dictation_text
