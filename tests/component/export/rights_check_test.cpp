#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "component/frame/service_object_parts.h"
#include "impexp/error.h"
#include "impexp/object_context.h"
#include "impexp/pa_imp_exp_info.h"
#include "impexp/service_object.h"
#include "platform/com/registry.h"
#include "tests/support/fake_suite.h"

namespace impexp::exporting {
namespace {

using testing::FakeSecurityInfo;

using Check = com::ObjectPtr (PaImpExpInfo::*)(std::string_view);

struct RightCase {
  const char* name;
  Check check;
  int32_t right_id;
  const char* label;
};

const RightCase kRights[] = {
    {"export", &PaImpExpInfo::ChkBaseDataExpRight, 80,
     "Quor_ZelPAImpExp.PaImpExpInfo.ChkBaseDataExpRight"},
    {"import", &PaImpExpInfo::ChkBaseDataImpRight, 70,
     "Quor_ZelPAImpExp.PaImpExpInfo.ChkBaseDataImpRight"},
};

// A hosted call: the object context that the host gives each call, and a fake service.
class RightsCheckTest : public ::testing::Test {
 protected:
  com::ObjectContext context_;
  com::ContextScope context_scope_{context_};
  std::shared_ptr<FakeSecurityInfo> security_ = std::make_shared<FakeSecurityInfo>();
  com::ScopedRegistration registration_{suite::kSecurityInfoProgId,
                                        [this] { return com::ObjectPtr(security_); }};
};

TEST_F(RightsCheckTest, PassesThePropertyStringAndTheFixedValuesUnchanged) {
  // Braces, inner spaces and keys this component never reads: all of it goes through.
  const std::string dsn =
      "ConnectString = { Driver=SQLite; Database=/srv/pay roll.db } ; UserID=16394;  "
      "UserName={Li Wei} ;IP=10.0.0.8";  // no Language: the check does not need it
  for (const auto& r : kRights) {
    SCOPED_TRACE(r.name);
    security_->calls.clear();
    PaImpExpInfo info;
    EXPECT_EQ((info.*r.check)(dsn), nullptr);
    ASSERT_EQ(security_->calls.size(), 1u);
    EXPECT_EQ(security_->calls[0],
              (FakeSecurityInfo::Call{dsn, 85, r.right_id, 0x100000, true, r.label}));
    EXPECT_EQ(context_.vote(), com::Vote::kComplete);
  }
}

TEST_F(RightsCheckTest, TheServicesRefusalReachesTheCallerUnchangedAndTheVoteStays) {
  security_->error =
      com::Error(-2147217900, "ZelBase.SecurityInfo", "You have no right to do this.");
  for (const auto& r : kRights) {
    SCOPED_TRACE(r.name);
    PaImpExpInfo info;
    try {
      (info.*r.check)("UserID=3;Language=EN");
      ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.number(), -2147217900);
      EXPECT_EQ(e.source(), "ZelBase.SecurityInfo");
      EXPECT_EQ(e.description(), "You have no right to do this.");
    }
    EXPECT_EQ(context_.vote(), com::Vote::kComplete);
  }
}

TEST_F(RightsCheckTest, FrameErrorsPassUnchangedWithTheVoteCast) {
  struct Case {
    const char* name;
    const char* dsn;
    bool service_registered;
    int32_t number;
  } cases[] = {
      {"duplicate key", "UserID=1;userid=2", true, com::kErrDuplicateKey},
      {"service cannot be created", "UserID=1", false, com::kErrCannotCreateObject},
  };
  for (const auto& c : cases) {
    for (const auto& r : kRights) {
      SCOPED_TRACE(std::string(c.name) + " / " + r.name);
      security_->calls.clear();
      com::ScopedRegistration missing(
          suite::kSecurityInfoProgId,
          c.service_registered
              ? com::ComponentRegistry::Factory([this] { return com::ObjectPtr(security_); })
              : nullptr);
      com::ObjectContext context;
      com::ContextScope scope(context);
      PaImpExpInfo info;
      try {
        (info.*r.check)(c.dsn);
        ADD_FAILURE() << "no error";
      } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), c.number);
      }
      EXPECT_TRUE(security_->calls.empty());
      EXPECT_EQ(context.vote(), com::Vote::kComplete);
    }
  }
}

TEST(RightsCheckOutsideHostTest, FailsAtOnceBeforeParsing) {
  auto security = std::make_shared<FakeSecurityInfo>();
  com::ScopedRegistration registration(suite::kSecurityInfoProgId,
                                       [security] { return com::ObjectPtr(security); });
  for (const auto& r : kRights) {
    PaImpExpInfo info;
    try {
      (info.*r.check)("UserID=1;userid=2");  // would be a duplicate key if it were parsed
      ADD_FAILURE() << r.name << ": no error";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.number(), com::kErrObjectNotSet) << r.name;
    }
    EXPECT_EQ(frame::ServiceObjectParts::ParseObject(info), nullptr) << r.name;
  }
  EXPECT_TRUE(security->calls.empty());
}

}  // namespace
}  // namespace impexp::exporting
