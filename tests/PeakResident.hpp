#pragma once
// How far a process's resident size rises while a piece of code runs: the kernel's peak (VmHWM)
// reset before it, read after it, against the resident size before it.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace tlv::test {

// Kilobytes from a "Vm...:" line of /proc/self/status; -1 when there is none.
inline std::int64_t StatusKB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  return -1;
}

// Bytes the resident size rose above its level before `run`, at most, while it ran; -1 when the
// kernel cannot reset its peak. What `run` keeps counts: the measure is of its peak, not of what
// it gave back.
inline std::int64_t PeakResidentGrowth(const std::function<void()>& run) {
  const std::int64_t before = StatusKB("VmRSS");
  std::ofstream clear("/proc/self/clear_refs");
  if (before < 0 || !(clear << "5" << std::flush)) return -1;
  run();
  return (StatusKB("VmHWM") - before) * 1024;
}

// The address sanitizer's allocator and shadow change what is resident.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool ResidentSizeMeasurable = false;
#else
inline constexpr bool ResidentSizeMeasurable = true;
#endif

} // namespace tlv::test
