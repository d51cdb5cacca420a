#pragma once
// The user's private state folder and marker files in it, safe against other local users.
#include <cstdint>
#include <optional>
#include <string>

namespace tlv::platform {

// "$XDG_STATE_HOME/Talvo/" (an absolute XDG_STATE_HOME only), else "$HOME/.local/state/Talvo/";
// nothing without a home. Nothing is created.
std::optional<std::string> StateDirectory();

// True when `name` in `folder` is a regular file (not a link) owned by the user, and the folder
// is a real directory owned by the user that group and others cannot write.
bool PrivateMarkerExists(const std::string& folder, const std::string& name);

// Creates the folder (0700, with its parents) and the empty marker in it (0600, never through a
// link, never truncating); true when afterwards the marker counts as PrivateMarkerExists says.
bool CreatePrivateMarker(const std::string& folder, const std::string& name);

// The real user id.
std::uint32_t CurrentUserId();
// The root file system's id as statvfs reports it; nothing on failure or when it is 0.
std::optional<std::uint64_t> RootFileSystemId();

} // namespace tlv::platform
