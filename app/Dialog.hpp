#pragma once
// The common dialogs as the game asks for them: tlv::Dialog.
#include "core/Color.hpp"
#include "core/Optional.hpp"
#include "core/String.hpp"
#include "io/FileSystem.hpp"
#include "text/FontStyle.hpp"

namespace tlv {

struct FontDialogResult {
  String name;
  int32 size = 0; // points
  FontStyle style = FontStyle::Regular;
};

// The game's side of the dialogs. A filter is written as lines: a description, then its
// patterns separated by ";" ("画像\n*.png;*.jpg\nすべて\n*.*").
namespace Dialog {
Optional<FilePath> GetOpenFileName(const String& filter, const String& title = u"", const String& directory = u"");
Optional<FilePath> GetSaveFileName(const String& filter, const String& title = u"", const String& directory = u"");
Optional<Color> GetColor();
Optional<FilePath> GetFolder(const String& directory = u"");
Optional<FontDialogResult> GetFont();
} // namespace Dialog

} // namespace tlv
