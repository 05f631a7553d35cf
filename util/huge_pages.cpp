#include "util/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace huge_pages {

namespace {

size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* Allocate(size_t bytes) {
    if (bytes > static_cast<size_t>(-1) - 2 * kHugePage) throw std::bad_alloc();
    if (!kMapsLargeBlocks || bytes < kHugePage) return ::operator new(bytes);
    const size_t size = Rounded(bytes);
    // Map one huge page more than needed and cut the ends off, which leaves
    // a mapping that starts on a 2 MB boundary.
    const size_t span = size + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (begin + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned > begin) munmap(raw, aligned - begin);
    const uintptr_t end = begin + span;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Advice only: a kernel without transparent huge pages ignores it.
    madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

void Release(void* p, size_t bytes) noexcept {
    if (p == nullptr) return;
    if (!kMapsLargeBlocks || bytes < kHugePage) {
        ::operator delete(p);
        return;
    }
    munmap(p, Rounded(bytes));
}

}  // namespace huge_pages
