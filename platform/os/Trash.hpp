#pragma once
// The user's trash (freedesktop layout: files/ and info/<name>.trashinfo).
#include <string>

namespace tlv::platform {

// Moves a file or folder to the trash of its volume: the home trash ($XDG_DATA_HOME/Trash)
// when it lies on the home trash's file system, else "<mount point>/.Trash-<uid>".
bool MoveToTrash(const std::string& path);

} // namespace tlv::platform
