#pragma once
// The peer programs built into a benchmark when their package was found at configure time.
#include <benchmark/benchmark.h>

#include <string>

namespace peers {

// Opens the peer's window, runs its rows that match `spec` and closes it; nothing without a peer.
void RunSpecifiedPeers(benchmark::BenchmarkReporter& reporter, const std::string& spec);

} // namespace peers
