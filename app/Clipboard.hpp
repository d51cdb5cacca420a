#pragma once
// The desktop clipboard as the game uses it: tlv::Clipboard.
#include "core/Array.hpp"
#include "core/String.hpp"
#include "image/Image.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

enum class ClipboardContent : int32 { Empty = 0, Text = 1, Image = 2, FilePaths = 3 };

namespace Clipboard {
ClipboardContent GetContentKind();
String GetText();
Image GetImage();
Array<FilePath> GetFilePaths();
void SetText(const String& text);
void SetImage(const Image& image);
void Clear();
bool HasChanged();
} // namespace Clipboard

} // namespace tlv
