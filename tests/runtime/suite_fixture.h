// A host with its suites acquired through its own basic suite, as a plug-in sees them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tessela/hostapp/host.h"

namespace tessela::hostapp::testing {

// Gives tests a live host and typed pointers to its suites, obtained by name and version as a
// plug-in would get them. SetUp builds the host, takes its basic suite and acquires the others
// through it, so that order is fixed. C turns a four-letter literal into its type ID at compile
// time where the context allows.
constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

class SuiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are read here, so a derived fixture has to change settings_ before calling this
    // SetUp.
    host_ = std::make_unique<Host>(settings_);
    host_->log = [this](const std::string& line) { log_.push_back(line); };
    basic_ = host_->basicSuite();
    Acquire(kPSActionDescriptorSuite, kPSActionDescriptorSuiteVersion, d_);
    Acquire(kPSActionReferenceSuite, kPSActionReferenceSuiteVersion, r_);
    Acquire(kPSActionListSuite, kPSActionListSuiteVersion, l_);
    Acquire(kPSActionControlSuite, kPSActionControlSuiteVersion, control_);
    Acquire(kPSBasicActionControlSuite, kPSBasicActionControlSuiteVersion, basicControl_);
    Acquire(kPSDescriptorRegistrySuite, kPSDescriptorRegistrySuiteVersion, registry_);
    Acquire(kPSHandleSuite, kPSHandleSuiteVersion, handles_);
    Acquire(kASZStringSuite, kASZStringSuiteVersion, z_);
    Acquire(kPSUIHooksSuite, kPSUIHooksSuiteVersion, ui_);
  }

  template <typename Procs>
  void Acquire(const char* name, int32_t version, const Procs*& out) {
    const void* p = nullptr;
    // A failed ASSERT returns from Acquire only; SetUp carries on and that suite's pointer stays
    // null.
    ASSERT_EQ(basic_->AcquireSuite(name, version, &p), 0) << name;
    out = static_cast<const Procs*>(p);
  }

  PIActionDescriptor NewDescriptor() {
    PIActionDescriptor d = nullptr;
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded and null
    // may be returned. The caller has to free the result.
    EXPECT_EQ(d_->Make(&d), 0);
    return d;
  }

  HostSettings settings_;
  std::unique_ptr<Host> host_;
  std::vector<std::string> log_;
  // Raw pointers to tables obtained from the host; use them only while host_ is alive.
  const SPBasicSuite* basic_ = nullptr;
  const PSActionDescriptorProcs* d_ = nullptr;
  const PSActionReferenceProcs* r_ = nullptr;
  const PSActionListProcs* l_ = nullptr;
  const PSActionControlProcs* control_ = nullptr;
  const PSBasicActionControlProcs* basicControl_ = nullptr;
  const PSDescriptorRegistryProcs* registry_ = nullptr;
  const PSHandleProcs* handles_ = nullptr;
  const ASZStringProcs* z_ = nullptr;
  const PSUIHooksProcs* ui_ = nullptr;
};

}  // namespace tessela::hostapp::testing
