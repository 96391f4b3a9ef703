#include "actions/parse_text_to_actions.hpp"

namespace dictation_text {

PyObject* parse_text_to_actions(PyObject*, PyObject*, PyObject*, PyObject*, bool) {
    PyErr_SetString(PyExc_NotImplementedError, "parse_text_to_actions");
    return nullptr;
}

}  // namespace dictation_text
