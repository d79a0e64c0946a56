#pragma once
// Heap allocations counted by this binary's replacement of the global operator new (every form),
// per thread, so that a row can count what one decoding step costs the heap while other threads
// (a preparation, the benchmark library) allocate as they please.

namespace vocalith::bench {

// The calling thread's allocations through operator new since it started.
long long threadAllocations() noexcept;

}  // namespace vocalith::bench
