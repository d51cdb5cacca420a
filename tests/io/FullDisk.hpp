#pragma once
#include <sys/resource.h>

#include <csignal>

namespace tlv::test {

// A full disk, as the file-size limit gives it: every write to a file fails (EFBIG) while the
// limit stands. (A device such as /dev/full is no file: the writer refuses it.)
class FullDisk {
public:
  FullDisk() {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit none = previous_;
    none.rlim_cur = 0;
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }

private:
  rlimit previous_{};
  void (*previousSignal_)(int) = nullptr;
};

} // namespace tlv::test
