/*
 * Opens the client library last named and resolves its function table.
 */
#include "platform/devices/eyetracker/Backend.hpp"

#include <mutex>

namespace tlv::platform::eyetracker {

namespace {
std::mutex fileMutex;
std::string clientFile; // no client library exists for Linux
} // namespace

void SetClientLibraryFile(const std::string& file) {
  std::lock_guard lock(fileMutex);
  clientFile = file;
}

std::unique_ptr<Client> LoadClient() {
  std::string file;
  {
    // Copied out so that the mutex is not held while the library loads.
    std::lock_guard lock(fileMutex);
    file = clientFile;
  }
  if (file.empty()) return nullptr;
  auto client = std::make_unique<Client>(file);
  if (!client->library.isOpen()) return nullptr;
  bool ok = true;
// The lookup stands before && ok, so one missing name does not stop the later lookups.
#define TLV_EYEX_FIND(name, ...) ok = client->library.find(client->functions.name, #name) && ok;
  TLV_EYEX_FUNCTIONS(TLV_EYEX_FIND)
#undef TLV_EYEX_FIND
  client->complete = ok;
  return client;
}

} // namespace tlv::platform::eyetracker
