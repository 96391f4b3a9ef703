// Shared ownership of a C++ object by holders that all run with the interpreter lock held, such
// as a kept table and the calls that use it: a plain count, no atomic operation.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace dictation_text {

template <class T>
class Counted {
public:
    Counted() noexcept = default;
    Counted(std::nullptr_t) noexcept {}
    Counted(const Counted& other) noexcept : box_(other.box_) {
        if (box_ != nullptr) {
            ++box_->holders;
        }
    }
    Counted(Counted&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
    ~Counted() {
        if (box_ != nullptr && --box_->holders == 0) {
            delete box_;
        }
    }

    Counted& operator=(Counted other) noexcept {
        std::swap(box_, other.box_);
        return *this;
    }

    // A new object, held once; throws std::bad_alloc, or what T's constructor throws.
    template <class... Args>
    static Counted make(Args&&... args) {
        Counted made;
        made.box_ = new Box(std::forward<Args>(args)...);
        return made;
    }

    const T& operator*() const noexcept { return box_->value; }
    const T* operator->() const noexcept { return &box_->value; }
    explicit operator bool() const noexcept { return box_ != nullptr; }
    bool operator==(std::nullptr_t) const noexcept { return box_ == nullptr; }

private:
    struct Box {
        template <class... Args>
        explicit Box(Args&&... args) : value(std::forward<Args>(args)...) {}
        const T value;
        std::size_t holders = 1;
    };

    Box* box_ = nullptr;
};

}  // namespace dictation_text
