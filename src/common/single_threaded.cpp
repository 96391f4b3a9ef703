// libstdc++ counts the references of a std::shared_ptr without atomic operations while
// glibc's __libc_single_threaded says that the process has one thread. That variable came
// with glibc 2.32, so reading it would keep the module from loading on an older glibc (the
// manylinux_2_28 wheel). The module has its own, always 0: its counts are always atomic, which
// is correct whatever the threads. Where glibc has no such variable (before 2.32, other C
// libraries, Windows, macOS) libstdc++ does not read it and nothing is defined here.
#if __has_include(<sys/single_threaded.h>)
extern "C" {
__attribute__((visibility("hidden"))) char __libc_single_threaded = 0;
}
#endif
