// Threads that the interpreter ends at its exit while they are inside a call of the module.
//
// Once the interpreter finalises, a thread other than the finalising one that takes the
// interpreter lock again (Python code or a finaliser that the module called let it go) is
// ended there by the thread library. Where glibc ends a thread, that unwinds the thread's C++
// frames (a forced unwind, abi::__forced_unwind) and runs their destructors, with no thread
// state, while the interpreter goes on in the finalising thread: such a thread releases no
// object and touches nothing that the interpreter or the module shares, and its unwinding
// meets no frame that lets no exception through. Elsewhere (Windows, macOS, musl) an ended
// thread runs nothing more, and none of this is compiled: CMake defines
// DICTATION_TEXT_ENDED_THREADS_UNWIND where glibc and the C++ runtime unwind ended threads.
#pragma once

#include <Python.h>

#if defined(DICTATION_TEXT_ENDED_THREADS_UNWIND)
#include <cxxabi.h>
#endif

namespace dictation_text {

#if defined(DICTATION_TEXT_ENDED_THREADS_UNWIND)

// A release of an object with more references than this runs no finaliser and is made at
// once; the others are checked (Ref::give_up). 1 until the interpreter exits, so that only a
// last reference is checked; from the exit on, before any thread can be ended, every release.
// Written once, by the exiting thread with the interpreter lock held; read under the lock, or
// by an ended thread, which took the lock's mutex after the write. A plain variable, so that
// the check costs one compare.
[[gnu::visibility("hidden")]] extern Py_ssize_t checked_releases_below;

// Whether the interpreter has begun to exit, from which point on it may end threads.
inline bool threads_may_end() {
    return checked_releases_below != 1;
}

// True in a thread that the interpreter's exit is ending: it runs the destructors of its frames
// and must leave every shared object alone.
inline bool thread_ended() {
    if (!threads_may_end()) [[likely]] {
        return false;
    }
    return PyThreadState_GetUnchecked() == nullptr;
}

// On a function that catches abi::__forced_unwind, which has no object, and on those it is
// inlined into: in the sanitizers' build (CMake DICTATION_TEXT_SANITIZE), the check of the
// reference bound to it is left out. Only there: elsewhere the attribute changes what GCC
// inlines.
#if defined(DICTATION_TEXT_SANITIZE)
#define DICTATION_TEXT_CATCHES_FORCED_UNWIND [[gnu::no_sanitize("null")]]
#else
#define DICTATION_TEXT_CATCHES_FORCED_UNWIND
#endif

// Blocks the calling thread for good: for a thread ended inside a release, whose unwinding
// cannot go on out of a destructor.
[[noreturn]] void park_ended_thread();

#else

#define DICTATION_TEXT_CATCHES_FORCED_UNWIND

constexpr bool thread_ended() {
    return false;
}

#endif

// Switches the module to threads that may be ended at the interpreter's exit: registered with
// the atexit module, whose callbacks run before the interpreter ends any thread. -1 with an
// exception set on failure.
int init_thread_end();

}  // namespace dictation_text
