// Reading back what the PDF device printed, for tests: the poppler tools
// run on the file, and its pages rebuilt as the lines of a text device.
#pragma once

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace gestor {

// Pages of lines, trailing blanks and the blank lines ending each page
// left out.
using TextPages = std::vector<std::vector<std::string>>;

// What a command prints on its standard output.
inline std::string ToolOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// A "Name: value" field of pdfinfo's answer.
inline std::string PdfInfo(const std::string& path, const std::string& name) {
  const std::string info = "\n" + ToolOutput("pdfinfo '" + path + "' 2>&1");
  const size_t at = info.find("\n" + name + ":");
  if (at == std::string::npos) return "";
  const size_t start = info.find_first_not_of(' ', at + name.size() + 2);
  return info.substr(start, info.find('\n', start) - start);
}

inline std::string TrimEnd(std::string s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

inline void EndPageLines(TextPages* pages) {
  while (!pages->empty() && !pages->back().empty() && pages->back().back().empty()) pages->back().pop_back();
}

// A text device's output: `lines` lines a page, each ended by CR LF.
inline TextPages TextDevicePages(const std::string& text, size_t lines) {
  TextPages pages(1);
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    if (pages.back().size() == lines) {
      EndPageLines(&pages);
      pages.emplace_back();
    }
    pages.back().push_back(TrimEnd(text.substr(start, end - start)));
  }
  EndPageLines(&pages);
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

// UTF-8 of the Latin-1 range back to Latin-1 bytes; the entities of
// pdftotext's HTML undone.
inline std::string Latin1Of(const std::string& html) {
  std::string s;
  for (size_t i = 0; i < html.size(); i++) {
    const auto c = static_cast<unsigned char>(html[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < html.size()) {
      s.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(html[++i]) & 0x3F)));
    } else {
      s.push_back(html[i]);
    }
  }
  static const std::pair<const char*, char> kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (const auto& [name, ch] : kEntities) {
    for (size_t at; (at = s.find(name)) != std::string::npos;) s.replace(at, std::string(name).size(), 1, ch);
  }
  return s;
}

// The pages of a PDF of the PDF device with `lines` lines a page: every
// word pdftotext finds is put back at the line and column its place on the
// page gives (the margin of 1 cm, the lines spread evenly over the page,
// the width of a character taken from the words).
inline TextPages PdfDevicePages(const std::string& path, int lines) {
  constexpr double kMargin = 28.35;
  const std::string html = ToolOutput("pdftotext -bbox '" + path + "' - 2>/dev/null");
  const std::regex page_re("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">");
  const std::regex word_re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
  TextPages pages;
  std::smatch m;
  std::string rest = html;
  while (std::regex_search(rest, m, page_re)) {
    const double height = std::stod(m[2]);
    const double pitch = (height - 2 * kMargin) / lines;
    const std::string after = m.suffix();
    const size_t end = after.find("</page>");
    std::string body = after.substr(0, end);
    rest = end == std::string::npos ? "" : after.substr(end);
    struct Word {
      double x, y, w;
      std::string text;
    };
    std::vector<Word> words;
    double cell = 0;
    for (std::smatch w; std::regex_search(body, w, word_re); body = w.suffix()) {
      Word word{std::stod(w[1]), std::stod(w[2]), std::stod(w[3]) - std::stod(w[1]), Latin1Of(w[4])};
      if (cell == 0 && !word.text.empty()) cell = word.w / word.text.size();
      words.push_back(word);
    }
    std::map<int, std::string> rows;
    for (const Word& w : words) {
      const int row = static_cast<int>(std::lround((w.y - kMargin) / pitch));
      const auto column = static_cast<size_t>(std::lround((w.x - kMargin) / cell));
      std::string& line = rows[row];
      if (line.size() < column) line.resize(column, ' ');
      line.replace(column, w.text.size(), w.text);
    }
    pages.emplace_back();
    for (const auto& [row, text] : rows) {
      while (static_cast<int>(pages.back().size()) < row) pages.back().emplace_back();
      pages.back().push_back(TrimEnd(text));
    }
    EndPageLines(&pages);
  }
  return pages;
}

}  // namespace gestor
