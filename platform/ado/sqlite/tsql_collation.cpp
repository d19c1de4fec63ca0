// The text order of tsql_semantics.h: ICU's root collation at secondary strength, which
// is what SQL Server's _CI_AS collations do (letter case, width and kana type are
// tertiary differences and do not count; accents are secondary and do), with canonical
// normalisation on so that a precomposed é equals e + combining acute. ASCII-only texts
// take a shortcut: a table of each ASCII character's primary rank, taken from the same
// collator when it is opened, so that the shortcut and ICU can never disagree (a test
// compares them on every short ASCII text); comparing those texts costs a table lookup
// per byte instead of ICU's UTF-8 iteration.
#include <unicode/ucol.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ado/sqlite/tsql_semantics.h"

namespace impexp::ado::sqlite {

namespace {

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

class TextCollation {
 public:
  // Opened once per process (per load of the extension); never closed, as the threads
  // that cloned it may outlive any owner.
  static const TextCollation& Instance() {
    static const TextCollation* instance = new TextCollation();
    return *instance;
  }

  int Compare(std::string_view a, std::string_view b) const {
    if (IsAscii(a) && IsAscii(b)) return CompareAscii(a, b);
    return CompareByIcu(a, b);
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

    std::array<int, 0x80> chars;
    std::array<bool, 0x80> ignorable;
    for (int c = 0; c < 0x80; ++c) {
      chars[c] = c;
      ascii_key_[c] = KeyByIcu(master_, static_cast<char32_t>(c));
      // Control characters weigh nothing at any level: equal to the empty text.
      UChar unit = static_cast<UChar>(c);
      ignorable[c] = ucol_strcoll(master_, &unit, 1, nullptr, 0) == UCOL_EQUAL;
    }
    // Sort keys order as the collator does: equal keys are equal characters (a and A),
    // and every ignorable character gets rank 0.
    std::stable_sort(chars.begin(), chars.end(),
                     [&](int x, int y) { return ascii_key_[x] < ascii_key_[y]; });
    int rank = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
      int c = chars[i];
      if (!ignorable[c] && (i == 0 || ascii_key_[c] != ascii_key_[chars[i - 1]])) ++rank;
      ascii_rank_[c] = ignorable[c] ? 0 : static_cast<unsigned char>(rank);
    }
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

  // Ignorable characters skipped, then rank by rank; a text that runs out first is the
  // smaller, as in ICU where ASCII characters have no secondary differences.
  int CompareAscii(std::string_view a, std::string_view b) const {
    size_t i = 0, j = 0;
    for (;;) {
      while (i < a.size() && ascii_rank_[static_cast<unsigned char>(a[i])] == 0) ++i;
      while (j < b.size() && ascii_rank_[static_cast<unsigned char>(b[j])] == 0) ++j;
      bool a_done = i == a.size(), b_done = j == b.size();
      if (a_done || b_done) return a_done == b_done ? 0 : a_done ? -1 : 1;
      unsigned char x = ascii_rank_[static_cast<unsigned char>(a[i++])];
      unsigned char y = ascii_rank_[static_cast<unsigned char>(b[j++])];
      if (x != y) return x < y ? -1 : 1;
    }
  }

  UCollator* master_ = nullptr;
  std::array<unsigned char, 0x80> ascii_rank_{};
  std::array<std::string, 0x80> ascii_key_;
};

}  // namespace

int CompareTsqlText(std::string_view a, std::string_view b) {
  return TextCollation::Instance().Compare(TrimTrailingBlanks(a), TrimTrailingBlanks(b));
}

int CompareTsqlTextByIcu(std::string_view a, std::string_view b) {
  return TextCollation::Instance().CompareByIcu(TrimTrailingBlanks(a), TrimTrailingBlanks(b));
}

std::string TsqlCharacterKey(char32_t c) { return TextCollation::Instance().Key(c); }

}  // namespace impexp::ado::sqlite
