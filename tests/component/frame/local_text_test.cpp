#include "component/frame/local_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "impexp/error.h"
#include "platform/com/registry.h"
#include "tests/support/fake_suite.h"

namespace impexp::frame {
namespace {

using testing::FakeLoader;

constexpr const char* kTitle = "系统提示";

// Every test starts on a thread without a loader and without a pending error, with a
// registry entry for the loader that the test controls.
class LocalTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLocalTextLoader();
    com::Err().Clear();
  }
  void TearDown() override {
    ResetLocalTextLoader();
    com::Err().Clear();
  }

  // A factory that hands out `loader_` and notes each creation.
  com::ComponentRegistry::Factory LoaderFactory() {
    return [this] {
      ++creations_;
      return com::ObjectPtr(loader_);
    };
  }

  std::shared_ptr<FakeLoader> loader_ = std::make_shared<FakeLoader>();
  int creations_ = 0;
};

TEST_F(LocalTextTest, ChsInAnyLetterCaseIsTheTextAndCreatesNoLoader) {
  com::ScopedRegistration registration(suite::kResourceLoaderProgId, LoaderFactory());
  for (const char* language : {"CHS", "chs", "Chs", "cHs"}) {
    EXPECT_EQ(LocalText(kTitle, language), kTitle) << language;
  }
  EXPECT_EQ(creations_, 0);
}

TEST_F(LocalTextTest, OtherLanguagesAskTheLoaderWithBaseNameAndLanguageSetEveryTime) {
  com::ScopedRegistration registration(suite::kResourceLoaderProgId, LoaderFactory());
  loader_->translations[kTitle] = "System Notice";
  EXPECT_EQ(LocalText(kTitle, "EN"), "System Notice");
  // Someone else on the thread changes the loader; the next lookup sets both again.
  loader_->Preset("other", "DE");
  EXPECT_EQ(LocalText("其他", "CHT"), "[CHT]其他");
  // Not CHS: the empty language goes to the loader unchanged.
  EXPECT_EQ(LocalText("其他", ""), "[]其他");
  ASSERT_EQ(loader_->lookups.size(), 3u);
  EXPECT_EQ(loader_->lookups[0].base_name, "qlx");
  EXPECT_EQ(loader_->lookups[0].language, "EN");
  EXPECT_EQ(loader_->lookups[0].text, kTitle);
  EXPECT_EQ(loader_->lookups[1].base_name, "qlx");
  EXPECT_EQ(loader_->lookups[1].language, "CHT");
  EXPECT_EQ(loader_->lookups[2].language, "");
  EXPECT_EQ(creations_, 1) << "the thread's loader is kept after its creation";
}

TEST_F(LocalTextTest, TheLoadersAnswerIsTheResultEvenWhenEmpty) {
  com::ScopedRegistration registration(suite::kResourceLoaderProgId, LoaderFactory());
  loader_->answer = com::Variant("");
  EXPECT_EQ(LocalText(kTitle, "EN"), "");
  loader_->answer = com::Variant(42);
  EXPECT_EQ(LocalText(kTitle, "EN"), "42");
}

TEST_F(LocalTextTest, EveryFailureGivesTheChineseTextAndKeepsThePendingError) {
  const com::PendingError pending{429,
                                  "ActiveX component can't create object",
                                  1234,
                                  "zelbase.hlp",
                                  "Quor_ZelPAImpExp.ClientBase",
                                  {com::DatabaseOrigin::kOdbc, 0, 0, "08001", 17}};
  struct Case {
    const char* name;
    std::function<void(FakeLoader&)> setup;
    bool registered;
  } cases[] = {
      {"succeeds", [](FakeLoader&) {}, true},
      {"not registered", [](FakeLoader&) {}, false},
      {"ResFileBaseName fails", [](FakeLoader& l) { l.fail_at = "base"; }, true},
      {"LanguageID fails", [](FakeLoader& l) { l.fail_at = "language"; }, true},
      {"LoadString fails", [](FakeLoader& l) { l.fail_at = "load"; }, true},
      {"LoadString gives Null", [](FakeLoader& l) { l.answer = com::Variant::Null(); }, true},
      {"LoadString gives an object",
       [](FakeLoader& l) { l.answer = com::Variant(std::make_shared<FakeLoader>()); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLocalTextLoader();
    loader_ = std::make_shared<FakeLoader>();
    c.setup(*loader_);
    com::ScopedRegistration registration(suite::kResourceLoaderProgId,
                                         c.registered ? LoaderFactory() : nullptr);

    for (bool with_pending : {true, false}) {
      com::Err() = with_pending ? pending : com::PendingError{};
      std::string result = LocalText(kTitle, "EN");
      EXPECT_EQ(result, std::string(c.name) == "succeeds" ? "[EN]系统提示" : kTitle);
      // The lookup's own errors never show, whether or not one was pending.
      EXPECT_EQ(com::Err(), with_pending ? pending : com::PendingError{});
    }
  }
}

TEST_F(LocalTextTest, AFailedCreationIsTriedAgainOnTheNextLookup) {
  bool available = false;
  com::ScopedRegistration registration(suite::kResourceLoaderProgId, [&]() -> com::ObjectPtr {
    ++creations_;
    if (!available) throw com::Error(429, "registry", "loader not installed");
    return loader_;
  });
  EXPECT_EQ(LocalText(kTitle, "EN"), kTitle);
  EXPECT_EQ(LocalText(kTitle, "EN"), kTitle);
  available = true;
  EXPECT_EQ(LocalText(kTitle, "EN"), "[EN]系统提示");
  EXPECT_EQ(creations_, 3);
}

TEST_F(LocalTextTest, AnObjectThatIsNoLoaderIsNotKept) {
  bool wrong_kind = true;
  com::ScopedRegistration registration(suite::kResourceLoaderProgId, [&]() -> com::ObjectPtr {
    if (wrong_kind) return std::make_shared<testing::FakeSystemCheck>();
    return loader_;
  });
  EXPECT_EQ(LocalText(kTitle, "EN"), kTitle);
  wrong_kind = false;
  EXPECT_EQ(LocalText(kTitle, "EN"), "[EN]系统提示");
}

}  // namespace
}  // namespace impexp::frame
