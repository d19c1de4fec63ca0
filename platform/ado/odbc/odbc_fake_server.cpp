/*
 * Keeps the test fake per thread: each ScopedFakeServer installs its own and puts back the one it
 * replaced, so scopes nest.
 */
#include "platform/ado/odbc/odbc_fake_server.h"

namespace impexp::ado::odbc {

namespace {
thread_local std::shared_ptr<const FakeServer> current_fake;
}

ScopedFakeServer::ScopedFakeServer(FakeServer fake) : previous_(current_fake) {
  current_fake = std::make_shared<const FakeServer>(std::move(fake));
}

// Restores the fake seen at construction, so scopes on one thread must end in the reverse order of
// their start.
ScopedFakeServer::~ScopedFakeServer() { current_fake = previous_; }

std::shared_ptr<const FakeServer> CurrentFakeServer() { return current_fake; }

}  // namespace impexp::ado::odbc
