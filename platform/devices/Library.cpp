/*
 * Wraps dlopen, dlsym and dlclose; a failed or skipped open leaves the handle null, and each
 * lookup then yields null.
 */
#include "platform/devices/Library.hpp"

#include <dlfcn.h>

namespace tlv::platform::devices {

Library::Library(const std::string& file) {
  if (!file.empty()) handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

Library::~Library() {
  if (handle_) ::dlclose(handle_);
}

void* Library::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

} // namespace tlv::platform::devices
