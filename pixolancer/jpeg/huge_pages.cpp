#include "huge_pages.h"

#include <cstdint>
#include <sys/mman.h>

namespace pixolancer {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
// Below two huge pages the aligned middle of a range is too small to matter.
constexpr std::size_t kSmallestRange = 2 * kHugePage;

} // namespace

void adviseHugePages(void* data, std::size_t size) {
    if (data == nullptr || size < kSmallestRange)
        return;
    const std::uintptr_t begin = (std::uintptr_t(data) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + size) & ~(kHugePage - 1);
    // Refused where the system has no huge pages: the pages stay small.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace pixolancer
