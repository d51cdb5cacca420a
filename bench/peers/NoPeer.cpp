/*
 * Empty definitions let callers link and run where no peer exists.
 */
#include "bench/peers/Peers.hpp"

namespace peers {

void RegisterPeerRows() {}

void RunSpecifiedPeers(benchmark::BenchmarkReporter&, const std::string&) {}

} // namespace peers
