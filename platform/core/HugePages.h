#pragma once
// Hours of samples or features on 4 KB pages fault in page by page, which costs more than
// computing them. Large buffers ask the kernel for huge pages where it gives them; a small part
// of a large buffer about to be written has its pages mapped in one call.

#include <cstddef>

namespace platform {

// Advises huge pages for the whole 2 MB pages inside [data, data + bytes); with `populate` also
// maps them now in one call (Linux 5.14 and later; older kernels ignore it). Call it before the
// buffer is first written. Nothing fails: the advice is only advice.
void adviseHugePages(const void* data, std::size_t bytes, bool populate);

// Maps the pages holding [data, data + bytes) now, writable, in one call instead of a fault per
// page; the contents stay as they are. For a copy into a small part of a large fresh buffer, where
// huge pages would map (and zero) far more than is written. Nothing fails: where the kernel cannot,
// the copy faults the pages in itself.
void populatePages(void* data, std::size_t bytes);

}  // namespace platform
