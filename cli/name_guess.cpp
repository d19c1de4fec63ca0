/*
 * Suggests the name a misspelt word most likely meant, using an edit distance that counts a swap
 * of neighbours as one edit. When nothing is near enough, it falls back to a prefix match.
 */
#include "cli/name_guess.h"

#include <algorithm>

namespace impexp::cli {

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of neighbours costs one edit: "form" against "from" gives 1, not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

std::string ClosestName(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  size_t best_distance = word.size() <= 4 ? 1 : 2;
  for (const std::string& name : candidates) {
    size_t distance = EditDistance(word, name);
    // Only a strictly smaller distance replaces a found name, so the first of equals stays. The
    // limit then tightens to each new best.
    if (distance <= best_distance && (best.empty() || distance < best_distance)) {
      best = name;
      best_distance = distance;
    }
  }
  // The prefix fallback runs only when nothing was near and the word has two letters at least;
  // "tr" then gives "transfer" if that is a candidate.
  if (!best.empty() || word.size() < 2) return best;
  for (const std::string& name : candidates)
    if (name.starts_with(word)) return name;  // a word cut short
  return best;
}

}  // namespace impexp::cli
