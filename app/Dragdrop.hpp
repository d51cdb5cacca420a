#pragma once
// Files dropped on the main window as the game takes them: tlv::DragDrop.
#include "core/Array.hpp"
#include "core/Geometry.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

namespace DragDrop {
// Whether dropped files are taken; refusing discards what was not taken yet.
bool IsAccepting();
void AcceptFilePaths(bool accept);
bool HasNewFilePaths();
// The files dropped since the last call, first drop first.
Array<FilePath> GetDroppedFilePaths();
// Where the last drop landed, in client coordinates.
Point DropPosition();
void Clear();
} // namespace DragDrop

} // namespace tlv
