// An allocator for the large tables a scan reads at random (automaton rows):
// blocks of 2 MB or more are mapped on a 2 MB boundary and offered to the
// kernel for transparent huge pages, so a walk over a table of some megabytes
// needs far fewer page-table walks (with 4 KB pages a table beyond the TLB's
// reach, about 6 MB, misses it on many steps). Measured on this project's
// workloads the gain is modest (AC and SuffTrieMatch a few per cent).
// Smaller blocks come from operator new, and so does every block under
// AddressSanitizer, which checks the bounds only of what it allocates. Where
// the kernel keeps huge pages for itself, the mapping is ordinary memory and
// nothing else changes.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace huge_pages {

constexpr size_t kHugePage = size_t{2} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapsLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapsLargeBlocks = false;
#else
constexpr bool kMapsLargeBlocks = true;
#endif
#else
constexpr bool kMapsLargeBlocks = true;
#endif

// Bytes of at least kHugePage (when kMapsLargeBlocks): a fresh, zeroed,
// kHugePage-aligned mapping rounded up to whole huge pages; smaller: operator
// new. Throws std::bad_alloc when memory cannot be had.
void* Allocate(size_t bytes);
void Release(void* p, size_t bytes) noexcept;

template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { Release(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using Vector = std::vector<T, Allocator<T>>;

}  // namespace huge_pages
