// Reads a flash map picture back: its block cells in document order, each
// with its fill and its title (entities resolved).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "uefi/UefiBaseType.h"

namespace updsim_test {

struct SvgCell {
  std::string Fill;
  std::string Title;
};

inline std::string Unescaped(std::string Text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& entity : kEntities) {
    for (size_t at = Text.find(entity.first); at != std::string::npos; at = Text.find(entity.first, at + 1)) {
      Text.replace(at, std::string(entity.first).size(), entity.second);
    }
  }
  return Text;
}

// A cell is a rect of class "block" holding a title; its fill is the one
// attribute of that name in its start tag.
inline std::vector<SvgCell> SvgCells(const std::string& Svg) {
  const std::string start = "<rect class=\"block\"";
  const std::string fill = " fill=\"";
  std::vector<SvgCell> cells;
  for (size_t at = Svg.find(start); at != std::string::npos; at = Svg.find(start, at + 1)) {
    const size_t tagEnd = Svg.find('>', at);
    const size_t fillAt = Svg.find(fill, at);
    const size_t titleAt = Svg.find("<title>", at);
    const size_t titleEnd = Svg.find("</title></rect>", at);
    if (tagEnd == std::string::npos || fillAt > tagEnd || titleAt != tagEnd + 1 || titleEnd == std::string::npos) {
      cells.push_back({"malformed", Svg.substr(at, 80)});
      continue;
    }
    const size_t fillEnd = Svg.find('"', fillAt + fill.size());
    cells.push_back({Svg.substr(fillAt + fill.size(), fillEnd - fillAt - fill.size()),
                     Unescaped(Svg.substr(titleAt + 7, titleEnd - titleAt - 7))});
  }
  return cells;
}

inline std::string Hex(UINT32 Value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", Value);
  return text;
}

}  // namespace updsim_test
