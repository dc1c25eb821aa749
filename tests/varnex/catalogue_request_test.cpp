// Varnex answering its catalogue to a caller that asks through its event: what the
// tessela program lists and diagnoses from, without loading Varnex in its own process.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessela/protocol/keys.h"
#include "varnex_host.h"

namespace {

namespace protocol = tessela::protocol;
using tessela::hostapp::Descriptor;
using tessela::hostapp::List;
using tessela::hostapp::Value;
using varnex_test::VarnexHost;

// Plays Varnex with a request that asks for its catalogue and reads the modules, sets and effects
// out of the answering descriptor. The answer is a tree: each level is a list of objects that
// carry a name, and the helpers below search one such list at a time. The tests load the modules
// they need first, then compare the answer with what was loaded.
Descriptor AskingForTheCatalogue() {
  Descriptor d;
  d.Put(protocol::kParamCatalogueRequest, Value::Boolean(true));
  return d;
}

// The names under a catalogue list, in order.
std::vector<std::string> Names(const Descriptor& d, TypeID listKey) {
  std::vector<std::string> names;
  const List* list = d.GetList(listKey);
  // A missing list and an empty one both yield no names, so a test that cares about the difference
  // has to check for the list itself.
  if (list == nullptr) return names;
  for (const Value& v : list->Items()) {
    std::string name;
    // Items that are not objects, or have no name, are skipped, so the result can be shorter than
    // the list.
    if (v.object != nullptr && v.object->GetString(protocol::kCatalogueName, name)) names.push_back(name);
  }
  return names;
}

// Returns the first item with that name, or null if the list or the name is missing. The pointer
// refers into the searched descriptor and is valid only while that lives unchanged.
const Descriptor* Named(const Descriptor& d, TypeID listKey, const std::string& name) {
  const List* list = d.GetList(listKey);
  if (list == nullptr) return nullptr;
  for (const Value& v : list->Items()) {
    std::string n;
    if (v.object != nullptr && v.object->GetString(protocol::kCatalogueName, n) && n == name) return v.object.get();
  }
  return nullptr;
}

class CatalogueRequest : public ::testing::Test {
 protected:
  void LoadModule(const char* name) {
    // A failed ASSERT leaves only this helper, so the calling test goes on without the module.
    ASSERT_GT(v_.host().plugins().LoadFile(std::string(TESSELA_PLUGIN_DIR) + "/" + name + ".tsp"), 0) << name;
  }
  VarnexHost v_;
};

TEST_F(CatalogueRequest, WithoutModulesTheAnswerIsAnEmptyCatalogue) {
  ASSERT_TRUE(v_.loaded());
  v_.OpenDocument(8);
  const Descriptor request = AskingForTheCatalogue();
  Descriptor answer;
  ASSERT_EQ(v_.Play(kDialogSilent, &request, answer), kNoErr);
  // Checked before the names, because Names would also return nothing if the list were absent.
  ASSERT_NE(answer.GetList(protocol::kCatalogueModules), nullptr);
  EXPECT_TRUE(Names(answer, protocol::kCatalogueModules).empty());
}

// Without a caller Varnex asks every installed module itself; the answer names the
// effects with their attributes, and nothing is applied to the document even when
// the request also carries a batch.
TEST_F(CatalogueRequest, AnswersEveryModuleAndAppliesNothing) {
  ASSERT_TRUE(v_.loaded());
  LoadModule("Tessela Core 2");
  LoadModule("Tessela Tint 2");
  tessela::hostapp::Document& document = v_.OpenDocument(8);
  // The history length before the call is the baseline for showing that the document was not
  // edited.
  const size_t states = document.history().size();

  // The request also names an effect that exists in a loaded module, so the batch could really be
  // run if the catalogue flag did not take precedence.
  Descriptor request = AskingForTheCatalogue();
  Descriptor item;
  item.Put(protocol::kParamModule, Value::String("Tessela Core 2"));
  item.Put(protocol::kParamSet, Value::String("Basic"));
  item.Put(protocol::kParamEffect, Value::String("Soften"));
  List items;
  items.Append(Value::Object(protocol::kParamItemClass, std::move(item)));
  request.Put(protocol::kParamItems, Value::ListOf(std::move(items)));

  Descriptor answer;
  ASSERT_EQ(v_.Play(kDialogSilent, &request, answer), kNoErr);
  // Compares the whole vector, so order counts and an extra module would fail the test too.
  EXPECT_EQ(Names(answer, protocol::kCatalogueModules), (std::vector<std::string>{"Tessela Core 2", "Tessela Tint 2"}));
  const Descriptor* core = Named(answer, protocol::kCatalogueModules, "Tessela Core 2");
  ASSERT_NE(core, nullptr);
  int32_t kind = 0;
  EXPECT_TRUE(core->GetInteger(protocol::kCatalogueKind, kind));
  EXPECT_EQ(kind, protocol::kModuleKindCore);
  // Searches inside the module found above, then inside the set; these pointers all refer into
  // answer, which must outlive them.
  const Descriptor* basic = Named(*core, protocol::kCatalogueSets, "Basic");
  ASSERT_NE(basic, nullptr);
  const Descriptor* soften = Named(*basic, protocol::kCatalogueEffects, "Soften");
  ASSERT_NE(soften, nullptr);
  int32_t commands = 0;
  EXPECT_TRUE(soften->GetInteger(protocol::kCatalogueCommands, commands));
  EXPECT_GT(commands, 0);
  std::string description;
  EXPECT_TRUE(soften->GetString(protocol::kCatalogueDescription, description));
  EXPECT_FALSE(description.empty());

  // The batch from the request must not be echoed in the answer either.
  EXPECT_FALSE(answer.Has(protocol::kParamItems));
  EXPECT_EQ(document.history().size(), states);
}

}  // namespace
