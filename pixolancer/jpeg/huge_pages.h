// Big pictures on the system's huge pages. A 13-megapixel frame spans ten
// thousand 4 KiB pages, each paying a fault when first touched (about 11 us
// on a virtual machine: more than the work done on the frame, and what makes
// a camera's start-up and the first photograph slow); in 2 MiB pages it is
// twenty faults. Where transparent huge pages are given on request only
// (Debian's default), the library asks for them for its big buffers; where
// they are switched off, nothing changes.
#pragma once

#include <cstddef>

namespace pixolancer {

// Asks for huge pages for the memory [data, data + size), to be heeded from
// its first touch on; nothing for ranges of less than a few MiB.
void adviseHugePages(void* data, std::size_t size);

} // namespace pixolancer
