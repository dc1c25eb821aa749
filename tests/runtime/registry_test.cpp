// The descriptor registry: copies in, copies out, erase, and persistent entries
// surviving the host.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "suite_fixture.h"
#include "tessela/hostapp/registry.h"

namespace tessela::hostapp::testing {
namespace {

// Exercises the descriptor registry first through the suite's function table and then through the
// host object that owns it. Suite calls answer with error codes and hand out descriptors the
// caller has to free, so those tests free one result before fetching the next. The file tests use
// inner scopes to end one host before the next starts on the same path, since only a later host
// can show what reached the disk. Merging those scopes would leave persistence untested.
class RegistryTest : public SuiteTest {};

TEST_F(RegistryTest, RegisterKeepsACopyAndGetHandsOutCopies) {
  PIActionDescriptor d = NewDescriptor();
  d_->PutFloat(d, C("EdgW"), 1.5);
  ASSERT_EQ(registry_->Register("CV-Processor", d, 0), 0);
  d_->PutFloat(d, C("EdgW"), 9);  // the entry keeps what was registered
  d_->Free(d);

  PIActionDescriptor got = nullptr;
  ASSERT_EQ(registry_->Get("CV-Processor", &got), 0);
  ASSERT_NE(got, nullptr);
  double w = 0;
  EXPECT_EQ(d_->GetFloat(got, C("EdgW"), &w), 0);
  EXPECT_EQ(w, 1.5);
  // Changing the fetched copy and reading the entry again shows that writes to a copy do not reach
  // the registry: 1.5 is still there, not 3.
  d_->PutFloat(got, C("EdgW"), 3);
  d_->Free(got);  // freeing a copy leaves the entry
  ASSERT_EQ(registry_->Get("CV-Processor", &got), 0);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(d_->GetFloat(got, C("EdgW"), &w), 0);
  EXPECT_EQ(w, 1.5);
  d_->Free(got);

  // Registering again replaces the entry.
  PIActionDescriptor other = NewDescriptor();
  d_->PutInteger(other, C("Wdth"), 10);
  ASSERT_EQ(registry_->Register("CV-Processor", other, 0), 0);
  d_->Free(other);
  ASSERT_EQ(registry_->Get("CV-Processor", &got), 0);
  // Starts at 1 so that the 0 expected below has to come from HasKey. A merge of the old and new
  // descriptors would still hold the first key.
  int32_t has = 1;
  d_->HasKey(got, C("EdgW"), &has);
  EXPECT_EQ(has, 0);
  d_->Free(got);
}

TEST_F(RegistryTest, EraseRemovesAndMissingEntriesComeBackEmpty) {
  PIActionDescriptor d = NewDescriptor();
  registry_->Register("imageData", d, 0);
  d_->Free(d);
  EXPECT_EQ(registry_->Erase("imageData"), 0);
  EXPECT_EQ(registry_->Erase("imageData"), kNoSuchKey);
  // An arbitrary non-null value, never dereferenced, so that null afterwards proves Get wrote it.
  // A missing entry is no error for Get, which returns 0, so callers must test the pointer; Erase
  // reports kNoSuchKey instead.
  PIActionDescriptor got = reinterpret_cast<PIActionDescriptor>(this);
  EXPECT_EQ(registry_->Get("imageData", &got), 0);
  EXPECT_EQ(got, nullptr);

  EXPECT_EQ(registry_->Register(nullptr, got, 0), kBadParameter);
  // Here the key is valid, so the null descriptor alone causes the refusal.
  EXPECT_EQ(registry_->Register("x", nullptr, 0), kBadParameter);
  EXPECT_EQ(registry_->Get(nullptr, &got), kBadParameter);
  EXPECT_EQ(registry_->Get("x", nullptr), kBadParameter);
  EXPECT_EQ(registry_->Erase(nullptr), kBadParameter);
}

TEST(RegistryFile, PersistentEntriesOutliveTheHostAndOthersDoNot) {
  const std::string path = ::testing::TempDir() + "tessela-registry-test.bin";
  // Clears what an aborted run may have left, which the first host would otherwise start from.
  std::remove(path.c_str());
  HostSettings settings;
  settings.registryFile = path;
  {
    Host host(settings);
    Descriptor kept, passing;
    kept.Put(C("Nm  "), Value::String("kept"));
    kept.Put(StringIDToTypeID("aRunTimeKey"), Value::Integer(5));
    passing.Put(C("Nm  "), Value::String("passing"));
    host.registry().Register("kept", kept, true);
    host.registry().Register("passing", passing, false);
  }
  {
    Host host(settings);
    auto kept = host.registry().Get("kept");
    ASSERT_TRUE(kept.has_value());
    int32_t v = 0;
    EXPECT_TRUE(kept->GetInteger(StringIDToTypeID("aRunTimeKey"), v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(host.registry().IsPersistent("kept"));
    EXPECT_FALSE(host.registry().Has("passing"));
    // Erasing a persistent entry has to reach the file too, which the third host checks.
    host.registry().Erase("kept");
  }
  {
    Host host(settings);
    EXPECT_FALSE(host.registry().Has("kept"));
  }
  std::remove(path.c_str());
}

TEST(RegistryFile, DamagedFileIsReportedAndTheHostGoesOn) {
  const std::string path = ::testing::TempDir() + "tessela-registry-damaged.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out << "TSRG garbage";
  }
  HostSettings settings;
  settings.registryFile = path;
  DescriptorRegistry registry;
  // Load is called directly because it throws, whereas building a Host on the same damaged file,
  // further down, must not.
  try {
    registry.Load(path);
    FAIL() << "damage not noticed";
  } catch (const HostFailure& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  {
    Host host(settings);
    EXPECT_EQ(host.registry().Count(), 0u);
    Descriptor d;
    host.registry().Register("new", d, true);
  }
  // The damaged file is kept aside, not overwritten, and the new entry is saved.
  std::ifstream aside(path + ".damaged");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string content((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "TSRG garbage");
  {
    Host again(settings);
    EXPECT_TRUE(again.registry().Has("new"));
  }
  std::remove(path.c_str());
  std::remove((path + ".damaged").c_str());
}

}  // namespace
}  // namespace tessela::hostapp::testing
