// Only in the build for the allocation-failure tests (CMake option
// DICTATION_TEXT_FAIL_ALLOCATIONS, never in a user's build): the global operator new and
// delete are replaced by ones that count the blocks they hand out and make chosen allocations
// fail, which the tests drive through two exported C functions, found with ctypes.
#ifdef DICTATION_TEXT_FAIL_ALLOCATIONS

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#define DICTATION_TEXT_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define DICTATION_TEXT_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Allocations are numbered from 0 at each call of dictation_text_fail_operator_new; those
// numbered from fail_from to before fail_to (0: without end) fail. fail_from < 0: none does.
std::atomic<long long> next_number{0};
std::atomic<long long> fail_from{-1};
std::atomic<long long> fail_to{0};
std::atomic<long long> live_blocks{0};

void* allocate(std::size_t size) noexcept {
    const long long n = next_number.fetch_add(1);
    const long long from = fail_from.load();
    const long long to = fail_to.load();
    if (from >= 0 && n >= from && (to == 0 || n < to)) {
        return nullptr;
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) {
        live_blocks.fetch_add(1);
    }
    return p;
}

void* allocate_or_throw(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void release(void* p) noexcept {
    if (p != nullptr) {
        live_blocks.fetch_sub(1);
        std::free(p);
    }
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

// From now on, the allocations numbered from `start` to before `stop` (0: every one from
// `start` on) fail; a negative start: none fails.
DICTATION_TEXT_TEST_EXPORT void dictation_text_fail_operator_new(long long start, long long stop) {
    fail_from.store(-1);
    next_number.store(0);
    fail_to.store(stop);
    fail_from.store(start);
}

// The allocations asked of operator new since the last call of dictation_text_fail_operator_new.
DICTATION_TEXT_TEST_EXPORT long long dictation_text_operator_new_calls() { return next_number.load(); }

// The blocks handed out by operator new and not yet given back.
DICTATION_TEXT_TEST_EXPORT long long dictation_text_live_operator_new() { return live_blocks.load(); }

#endif
