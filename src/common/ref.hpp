// Owner of one strong reference to a Python object.
#pragma once

#include <Python.h>

#include <utility>

#include "common/thread_end.hpp"

namespace dictation_text {

class Ref {
public:
    Ref() noexcept = default;
    Ref(const Ref& other) noexcept : obj_(Py_XNewRef(other.obj_)) {}
    Ref(Ref&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
    ~Ref() { give_up(obj_); }

    Ref& operator=(Ref other) noexcept {
        std::swap(obj_, other.obj_);
        return *this;
    }

    // Takes over a new reference (may be null, as returned by a failed API call).
    static Ref steal(PyObject* obj) noexcept {
        Ref r;
        r.obj_ = obj;
        return r;
    }
    // Adds a reference of its own to a borrowed one.
    static Ref borrow(PyObject* obj) noexcept { return steal(Py_XNewRef(obj)); }

    PyObject* get() const noexcept { return obj_; }
    PyObject* release() noexcept { return std::exchange(obj_, nullptr); }
    void reset() noexcept { give_up(std::exchange(obj_, nullptr)); }
    explicit operator bool() const noexcept { return obj_ != nullptr; }

private:
    // Py_XDECREF(obj), unless the thread is being ended at interpreter exit
    // (common/thread_end.hpp): the object is then left alone, since the thread has no thread
    // state and the interpreter goes on in another thread.
    static void give_up(PyObject* obj) noexcept {
        if (obj == nullptr) {
            return;
        }
#if defined(DICTATION_TEXT_ENDED_THREADS_UNWIND)
        if (Py_REFCNT(obj) > checked_releases_below) [[likely]] {
            // Not the last reference (checked_releases_below is at least 1): no finaliser runs.
            if (Py_REFCNT(obj) <= 1) {
                __builtin_unreachable();
            }
            Py_DECREF(obj);
        } else {
            give_up_checked(obj);
        }
#else
        Py_DECREF(obj);
#endif
    }

#if defined(DICTATION_TEXT_ENDED_THREADS_UNWIND)
    // A release that may run a finaliser, or one made while the interpreter exits. A thread
    // ended inside the finaliser is parked here: its unwinding would have to leave this
    // destructor, and those of the containers that hold references, which let nothing through.
    [[gnu::noinline, gnu::cold]] DICTATION_TEXT_CATCHES_FORCED_UNWIND static void give_up_checked(
        PyObject* obj) noexcept {
        if (thread_ended()) {
            return;
        }
        try {
            Py_DECREF(obj);
        } catch (const abi::__forced_unwind&) {
            park_ended_thread();
        }
    }
#endif

    PyObject* obj_ = nullptr;
};

}  // namespace dictation_text
