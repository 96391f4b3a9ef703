// Owner of one strong reference to a Python object.
#pragma once

#include <Python.h>

#include <utility>

namespace dictation_text {

class Ref {
public:
    Ref() noexcept = default;
    Ref(const Ref& other) noexcept : obj_(Py_XNewRef(other.obj_)) {}
    Ref(Ref&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
    ~Ref() { Py_XDECREF(obj_); }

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
    void reset() noexcept { Py_CLEAR(obj_); }
    explicit operator bool() const noexcept { return obj_ != nullptr; }

private:
    PyObject* obj_ = nullptr;
};

}  // namespace dictation_text
