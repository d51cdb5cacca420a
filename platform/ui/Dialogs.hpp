#pragma once
// Requests and answers of the common dialogs (file, folder, colour, font).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/String.hpp"

namespace tlv::platform::ui {

// One entry of a file dialog's type list: "PNG" with "*.png", or "*.png;*.jpg".
struct FileFilter {
  String description;
  String pattern;
  bool operator==(const FileFilter&) const = default;
};

// A filter text written as lines, description then pattern, pair after pair. An empty
// description ends the list; a last description without its pattern line is left out.
std::vector<FileFilter> ParseFilter(const String& text);

// The patterns of one entry ("*.png;*.jpg" -> "*.png", "*.jpg").
std::vector<String> SplitPatterns(const String& pattern);

struct FileDialogRequest {
  const void* owner = nullptr;
  String title;
  std::vector<FileFilter> filters;
  String directory;
  bool confirmOverwrite = false; // save dialogs
};

struct FolderDialogRequest {
  String directory;
};

// Colours are 0x00BBGGRR words.
struct ColorDialogRequest {
  std::uint32_t initial = 0x00FFFFFF;
  std::array<std::uint32_t, 16> customColors{};
};

// Puts a chosen colour first among the custom colours (unless it is one already).
void RememberCustomColor(std::array<std::uint32_t, 16>& customColors, std::uint32_t colorref);

struct FontDialogRequest {
  String face;
  std::int32_t pointSize = 12;
};

struct FontChoice {
  String face;
  std::int32_t pointSizeTenths = 0;
  std::int32_t weight = 400;
  bool italic = false;
};

} // namespace tlv::platform::ui
