// Unknown command-line options and the known ones they come nearest to.
#include "base/option_check.h"

#include <algorithm>
#include <cctype>

#include "base/environment.h"

namespace gestor {

namespace {

// A name ends at the first of these: the ':' or '=' before a value, a blank, '&', or the '/' of a
// following option.
constexpr std::string_view kNameEnds = ":= &/";

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Every spelling of the option table ("?", "HELP", "APNAME", ...).
std::vector<std::string_view> KnownNames() {
  std::vector<std::string_view> names;
  const std::string_view table(kOptionTable);
  // Splitting at both ',' and ';' separates "?" from "HELP"; empty pieces are skipped.
  for (size_t from = 0; from <= table.size();) {
    size_t end = table.find_first_of(",;", from);
    if (end == std::string_view::npos) end = table.size();
    if (end > from) names.push_back(table.substr(from, end - from));
    from = end + 1;
  }
  return names;
}

// Letters inserted, dropped, changed or swapped with the next one that
// turn `a` into `b`.
size_t Edits(std::string_view a, std::string_view b) {
  // d[i][j] is the edit count between the first i letters of a and the first j of b; the extra
  // case counts a swap of two adjacent letters as one edit, so "APNAM" to "APNAME" is 1.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); i++) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); j++) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    for (size_t j = 1; j <= b.size(); j++) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The known option nearest to `name`, or empty when none is near enough.
std::string Nearest(std::string_view name) {
  const std::string upper = Upper(name);
  std::string best;
  // Starting one above kNearEdits, no name more edits away can win, and the strict < keeps the
  // earlier table entry on a tie.
  size_t best_edits = kNearEdits + 1;
  for (std::string_view known : KnownNames()) {
    // Names of up to kShortName letters allow one edit and longer ones kNearEdits, so "HLEP", one
    // swap, is near "HELP".
    const size_t allowed = known.size() <= kShortName ? 1 : kNearEdits;
    if (known.size() <= 1) continue;   // "?": any one letter would be near it
    const size_t edits = Edits(upper, known);
    if (edits <= allowed && edits < best_edits) {
      best = std::string(known);
      best_edits = edits;
    }
  }
  return best;
}

bool Known(std::string_view name) {
  for (std::string_view known : KnownNames()) {
    // Only the table spelling or its all-lower-case form counts, so "Apname" is unknown.
    if (name == known || name == Lower(known)) return true;
  }
  return false;
}

}  // namespace

std::vector<UnknownOption> OptionsUnknown(std::string_view line) {
  std::vector<UnknownOption> out;
  char quote = 0;
  bool first_word = true;
  for (size_t i = 0; i < line.size(); i++) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    // The first blank outside quotes ends the program's path; nothing before it is checked.
    if (c == ' ') {
      first_word = false;
      continue;
    }
    const bool word_start = i == 0 || line[i - 1] == ' ';
    // Only a '/' that starts a word is checked, so the "/RUN" inside "/TRACE:3/RUN:x" is not.
    if (!word_start || first_word || c != '/') continue;
    size_t end = line.find_first_of(kNameEnds, i + 1);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view name = line.substr(i + 1, end - i - 1);
    // An empty name, such as a lone "/", is not reported; "/APNAM:TUTORIAL" gives name APNAM with
    // near APNAME.
    if (!name.empty() && !Known(name)) out.push_back(UnknownOption{std::string(name), Nearest(name)});
  }
  return out;
}

std::string UnknownOptionNote(const UnknownOption& option) {
  std::string note = "gestor: unknown option /" + option.name;
  if (!option.near.empty()) return note + " (did you mean /" + option.near + "?)";
  return note + " (gestor --help lists the options)";
}

}  // namespace gestor
