/*
 * Turns filter text into description and pattern pairs, splits a pattern list at its semicolons,
 * and keeps the list of custom colours.
 */
#include "platform/ui/Dialogs.hpp"

#include <algorithm>

namespace tlv::platform::ui {

std::vector<FileFilter> ParseFilter(const String& text) {
  std::vector<String> lines;
  std::size_t start = 0;
  // `<=` takes in the text after the last newline; with none left, `end` is clamped to size() and
  // `start` becomes size() + 1, ending the loop.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(u'\n', start), text.size());
    String line(text.substr(start, end - start));
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::vector<FileFilter> filters;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (lines[i].empty()) break; // an empty description ends the list
    filters.push_back({lines[i], lines[i + 1]});
  }
  return filters;
}

std::vector<String> SplitPatterns(const String& pattern) {
  std::vector<String> out;
  std::size_t start = 0;
  while (start <= pattern.size()) {
    const std::size_t end = std::min(pattern.find(u';', start), pattern.size());
    String p(pattern.substr(start, end - start));
    while (!p.empty() && p.front() == u' ') p.erase(p.begin());
    while (!p.empty() && p.back() == u' ') p.pop_back();
    if (!p.empty()) out.push_back(std::move(p));
    start = end + 1;
  }
  return out;
}

void RememberCustomColor(std::array<std::uint32_t, 16>& customColors, std::uint32_t colorref) {
  if (std::find(customColors.begin(), customColors.end(), colorref) != customColors.end()) return;
  // Shifts the entries one place back, dropping the last, to free slot 0.
  std::move_backward(customColors.begin(), customColors.end() - 1, customColors.end());
  customColors[0] = colorref;
}

} // namespace tlv::platform::ui
