#pragma once
// The name a misspelt word most likely meant (a verb, an option), for "did you mean".
#include <string>
#include <vector>

namespace impexp::cli {

// Edits (insertions, deletions, substitutions, swaps of neighbours) between two names.
size_t EditDistance(const std::string& a, const std::string& b);

// The candidate `word` most likely stands for: the nearest within one edit for a short
// word and two for a longer one (the first of equals), else one the word begins (two
// letters at least); "" when none is that close.
std::string ClosestName(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace impexp::cli
