// A vector whose first elements live inside it, so that a call that needs no more than those
// allocates nothing: for the few matches of a short text. For trivially copyable elements.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace dictation_text {

template <class T, std::size_t N>
class SmallVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // Room for `count` elements: beyond N, on the heap from the start, so that a long text's
    // matches are not copied as they grow. Throws std::bad_alloc.
    void reserve(std::size_t count) {
        if (count > N && heap_.capacity() < count) {
            heap_.reserve(count);
            heap_.assign(inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(size_));
            on_heap_ = true;
        }
    }

    // Throws std::bad_alloc.
    void push_back(const T& value) {
        if (on_heap_) {
            heap_.push_back(value);
        } else if (size_ < N) {
            inline_[size_] = value;
        } else {
            reserve(2 * N);
            heap_.push_back(value);
        }
        ++size_;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T* begin() const { return on_heap_ ? heap_.data() : inline_.data(); }
    const T* end() const { return begin() + size_; }

private:
    std::array<T, N> inline_;
    std::vector<T> heap_;
    std::size_t size_ = 0;
    bool on_heap_ = false;
};

}  // namespace dictation_text
