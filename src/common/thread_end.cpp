#include "common/thread_end.hpp"

#include "common/ref.hpp"

#if defined(DICTATION_TEXT_ENDED_THREADS_UNWIND)
#include <chrono>
#include <thread>
#endif

namespace dictation_text {

#if defined(DICTATION_TEXT_ENDED_THREADS_UNWIND)

Py_ssize_t checked_releases_below = 1;

void park_ended_thread() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(24));
    }
}

namespace {

PyObject* note_exit(PyObject*, PyObject*) {
    checked_releases_below = PY_SSIZE_T_MAX;
    Py_RETURN_NONE;
}

PyMethodDef note_exit_def = {"_threads_may_end", note_exit, METH_NOARGS, nullptr};

}  // namespace

// At exit the interpreter joins the threads that are not daemons, runs the atexit callbacks,
// and only then marks itself finalising, from which point on it ends a thread that takes its
// lock. The callbacks of PyUnstable_AtExit run much later, when threads may have been ended.
int init_thread_end() {
    Ref atexit = Ref::steal(PyImport_ImportModule("atexit"));
    Ref callback = atexit ? Ref::steal(PyCFunction_New(&note_exit_def, nullptr)) : Ref{};
    Ref registered = callback ? Ref::steal(PyObject_CallMethod(atexit.get(), "register", "O",
                                                               callback.get()))
                              : Ref{};
    return registered ? 0 : -1;
}

#else

int init_thread_end() {
    return 0;
}

#endif

}  // namespace dictation_text
