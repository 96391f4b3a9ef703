/*
 * Registers the action cache as a listener for dict changes, turning a failed C++ allocation into
 * a Python MemoryError.
 */
#include "actions/init.hpp"

#include <Python.h>

#include <new>

#include "common/dict_watch.hpp"
#include "actions/action_cache.hpp"

namespace dictation_text {

int init_actions() {
    try {
        listen_to_dicts(&action_cache());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return -1;
    }
    return 0;
}

}  // namespace dictation_text
