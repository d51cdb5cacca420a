#pragma once
// A shared library opened by file name or soname from the system paths, closed on destruction.
#include <string>

namespace tlv::platform::devices {

class Library {
public:
  Library() = default;
  explicit Library(const std::string& file);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool isOpen() const { return handle_ != nullptr; }
  // The address of an exported name; null when it is missing.
  void* symbol(const char* name) const;
  template <class F>
  bool find(F*& f, const char* name) const {
    f = reinterpret_cast<F*>(symbol(name));
    return f != nullptr;
  }

private:
  void* handle_ = nullptr;
};

} // namespace tlv::platform::devices
