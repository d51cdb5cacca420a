#pragma once
// The peer programs built into a benchmark when their package was found at configure time.
#include <benchmark/benchmark.h>

#include <string>

namespace peers {

// Registers the peer's rows (scenes::RegisterRow: each in a process of its own); none without a peer.
void RegisterPeerRows();
// Opens the peer's window, runs its rows that match `spec` and closes it; nothing without a peer.
void RunSpecifiedPeers(benchmark::BenchmarkReporter& reporter, const std::string& spec);

} // namespace peers
