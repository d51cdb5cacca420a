#pragma once
// Every allocation of a benchmark process through operator new is counted here; link
// bench/CountingAllocator.cpp into the benchmark binary.
#include <atomic>

namespace bench {
extern std::atomic<long> allocations;
} // namespace bench
using bench::allocations;
