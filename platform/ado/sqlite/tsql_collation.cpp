// The text order of tsql_semantics.h: ICU's root collation at secondary strength, which
// is what SQL Server's _CI_AS collations do (letter case, width and kana type are
// tertiary differences and do not count; accents are secondary and do), with canonical
// normalisation on so that a precomposed é equals e + combining acute.
//
// Texts made only of ASCII and of the CJK unified ideographs of U+4E00..U+9FA5 (codes,
// numbers, and most Chinese names) take a shortcut: one rank per character, from a
// table that the same collator fills when it is opened (the characters sorted by their
// sort keys), compared in sequence. Those characters have no secondary differences and
// no contractions, so this is ICU's order; tests compare the two on random texts. It
// costs a table lookup per character instead of ICU's iteration, which the benchmark
// showed on every index lookup by name.
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/sqlite/tsql_semantics.h"
#include "platform/ado/text_key.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace impexp::ado::sqlite {

namespace {

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

class TextCollation {
 public:
  // Opened once per process (per load of the extension); never closed, as the threads
  // that cloned it may outlive any owner.
  static const TextCollation& Instance() {
    static const TextCollation* instance = new TextCollation();
    return *instance;
  }

  int Compare(std::string_view a, std::string_view b) const {
    // Identical ASCII characters weigh the same on both sides: skipped, as index
    // lookups compare many texts that share their beginning (codes like 01.02.003).
    size_t common = 0, shorter = std::min(a.size(), b.size());
    while (common < shorter && a[common] == b[common] &&
           static_cast<unsigned char>(a[common]) < 0x80)
      ++common;
    std::string_view rest_a = a.substr(common), rest_b = b.substr(common);
    if (IsAscii(rest_a) && IsAscii(rest_b)) return CompareAscii(rest_a, rest_b);
    int order = CompareByWeights(rest_a, rest_b);
    return order != kNotCovered ? order : CompareByIcu(a, b);
  }

  int CompareByIcu(std::string_view a, std::string_view b) const {
    if (a == b) return 0;
    UCollator* collator = ForThisThread();
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()),
                                               b.data(), static_cast<int32_t>(b.size()), &status);
    // Only a failed allocation gets here; the byte order is still a total order.
    if (U_FAILURE(status)) return Sign(a.compare(b));
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
  }

  // The sort key of a whole text, without its terminating zero byte.
  std::string TextKey(std::string_view text) const {
    std::u16string units(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                         &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status)) return std::string(text);
    UCollator* collator = ForThisThread();
    const auto* data = reinterpret_cast<const UChar*>(units.data());
    std::string key(static_cast<size_t>(length) * 4 + 16, '\0');
    int32_t size = ucol_getSortKey(collator, data, length, reinterpret_cast<uint8_t*>(key.data()),
                                   static_cast<int32_t>(key.size()));
    if (size > static_cast<int32_t>(key.size())) {
      key.resize(static_cast<size_t>(size));
      ucol_getSortKey(collator, data, length, reinterpret_cast<uint8_t*>(key.data()), size);
    }
    key.resize(size > 0 ? static_cast<size_t>(size - 1) : 0);
    return key;
  }

  std::string Key(char32_t c) const {
    if (c < 0x80) return ascii_key_[c];
    return KeyByIcu(ForThisThread(), c);
  }

 private:
  TextCollation() {
    UErrorCode status = U_ZERO_ERROR;
    master_ = ucol_open("", &status);
    ucol_setAttribute(master_, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(master_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    // ICU ships its data inside the library: failing here is a broken installation.
    if (U_FAILURE(status)) std::abort();

    // One rank per covered character: sorted by sort key (which orders as the collator
    // does), equal keys sharing a rank (a and A), ignorable characters rank 0.
    std::vector<std::string> keys(kCovered);
    std::vector<bool> ignorable(kCovered);
    std::vector<int> order(kCovered);
    for (int n = 0; n < kCovered; ++n) {
      char32_t c = CoveredCharacter(n);
      order[n] = n;
      keys[n] = KeyByIcu(master_, c);
      if (c < 0x80) ascii_key_[c] = keys[n];
      // Control characters weigh nothing at any level: equal to the empty text.
      UChar unit = static_cast<UChar>(c);
      ignorable[n] = ucol_strcoll(master_, &unit, 1, nullptr, 0) == UCOL_EQUAL;
    }
    std::sort(order.begin(), order.end(), [&](int x, int y) { return keys[x] < keys[y]; });
    uint16_t rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      int n = order[i];
      if (!ignorable[n] && (i == 0 || keys[n] != keys[order[i - 1]])) ++rank;
      rank_[n] = ignorable[n] ? 0 : rank;
    }
  }

  // The covered characters by index: ASCII, then U+4E00..U+9FA5.
  static constexpr char32_t kFirstIdeograph = 0x4E00, kLastIdeograph = 0x9FA5;
  static constexpr int kCovered = 0x80 + (kLastIdeograph - kFirstIdeograph + 1);
  static char32_t CoveredCharacter(int n) {
    return n < 0x80 ? static_cast<char32_t>(n) : kFirstIdeograph + static_cast<char32_t>(n - 0x80);
  }

  // Sort key at the collator's strength, without its terminating zero byte.
  static std::string KeyByIcu(const UCollator* collator, char32_t c) {
    UChar units[2];
    int32_t length = 0;
    UBool error = false;
    U16_APPEND(units, length, 2, static_cast<UChar32>(c), error);
    if (error) {
      units[0] = 0xFFFD;
      length = 1;
    }
    uint8_t key[64];
    int32_t size = ucol_getSortKey(collator, units, length, key, sizeof key);
    if (size > static_cast<int32_t>(sizeof key)) {
      std::string long_key(static_cast<size_t>(size), '\0');
      ucol_getSortKey(collator, units, length, reinterpret_cast<uint8_t*>(long_key.data()), size);
      long_key.pop_back();
      return long_key;
    }
    return std::string(reinterpret_cast<const char*>(key), size > 0 ? size - 1 : 0);
  }

  // ICU leaves open whether one collator may serve several threads at once: each
  // thread compares with its own clone.
  UCollator* ForThisThread() const {
    thread_local CollatorPtr clone;
    if (!clone) {
      UErrorCode status = U_ZERO_ERROR;
      clone.reset(ucol_clone(master_, &status));
      if (U_FAILURE(status)) std::abort();
    }
    return clone.get();
  }

  static constexpr int kNotCovered = 2;
  static constexpr int32_t kUnknown = -1;

  // The shortcut's weight of the character at `i` (and `i` moved past it): 0 for an
  // ignorable one, kUnknown for a character the shortcut does not cover.
  int32_t Weight(std::string_view s, size_t& i) const {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      return rank_[c];
    }
    // The covered ideographs all take three bytes that start with E4..E9.
    if (c < 0xE4 || c > 0xE9) return kUnknown;
    text::Utf8Character d = text::DecodeUtf8(s, i);
    if (d.code_point < kFirstIdeograph || d.code_point > kLastIdeograph) return kUnknown;
    i += d.size;
    return rank_[0x80 + (d.code_point - kFirstIdeograph)];
  }

  // Ignorable characters skipped, then weight by weight; a text that runs out first is
  // the smaller. kNotCovered when either text holds a character the shortcut does not
  // cover.
  int CompareByWeights(std::string_view a, std::string_view b) const {
    size_t i = 0, j = 0;
    for (;;) {
      int32_t x = 0, y = 0;
      while (x == 0 && i < a.size()) x = Weight(a, i);
      while (y == 0 && j < b.size()) y = Weight(b, j);
      if (x == kUnknown || y == kUnknown) return kNotCovered;
      if (x != y || x == 0) {
        // The rest must be covered too for this to be ICU's answer.
        if (!Covered(a, i) || !Covered(b, j)) return kNotCovered;
        return x == y ? 0 : x < y ? -1 : 1;
      }
    }
  }

  // CompareByWeights for texts known to be ASCII only.
  int CompareAscii(std::string_view a, std::string_view b) const {
    size_t i = 0, j = 0;
    for (;;) {
      uint16_t x = 0, y = 0;
      while (x == 0 && i < a.size()) x = rank_[static_cast<unsigned char>(a[i++])];
      while (y == 0 && j < b.size()) y = rank_[static_cast<unsigned char>(b[j++])];
      if (x != y || x == 0) return x == y ? 0 : x < y ? -1 : 1;
    }
  }

  bool Covered(std::string_view s, size_t i) const {
    while (i < s.size())
      if (Weight(s, i) == kUnknown) return false;
    return true;
  }

  UCollator* master_ = nullptr;
  std::array<uint16_t, kCovered> rank_{};
  std::array<std::string, 0x80> ascii_key_;
};

}  // namespace

int CompareTsqlText(std::string_view a, std::string_view b) {
  return TextCollation::Instance().Compare(text::TrimTrailingSpaces(a),
                                           text::TrimTrailingSpaces(b));
}

int CompareTsqlTextByIcu(std::string_view a, std::string_view b) {
  return TextCollation::Instance().CompareByIcu(text::TrimTrailingSpaces(a),
                                                text::TrimTrailingSpaces(b));
}

std::string TsqlCharacterKey(char32_t c) { return TextCollation::Instance().Key(c); }

}  // namespace impexp::ado::sqlite

namespace impexp::ado {

std::string TextMatchKey(std::string_view text) {
  return sqlite::TextCollation::Instance().TextKey(text::TrimTrailingSpaces(text));
}

}  // namespace impexp::ado
