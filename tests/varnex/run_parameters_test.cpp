// The scripting parameters written by a run and read by the next one, through the
// real host's descriptors.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/run_parameters.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/hostapp/host.h"
#include "tessela/vocabulary.h"

namespace varnex {
namespace {

using tessela::frame::DescriptorOwner;
using tessela::frame::Descriptors;
using tessela::frame::ListOwner;
using tessela::frame::Lists;
using tessela::frame::MakeDescriptor;
using tessela::vocabulary::FourCC;

// Sets the three names only; size, mask and resolved pointer keep their defaults until a test
// fills them.
TesselaAction Item(const char* module, const char* set, const char* effect) {
  TesselaAction item;
  item.module = module;
  item.set = set;
  item.effect = effect;
  return item;
}

class RunParametersTest : public ::testing::Test {
 protected:
  // Each test is one entry into the plug-in frame: the suites come from host_ and are let go in
  // TearDown, while host_ still exists. Descriptors() and Lists() are used only between these two
  // calls.
  void SetUp() override { tessela::frame::BeginEntry(host_.basicSuite(), nullptr); }
  void TearDown() override { tessela::frame::ReleaseAll(); }

  // The array type takes exactly four characters and the terminator, so a key of another length
  // does not compile. A HasKey call that fails without setting its output counts as absent.
  bool Has(PIActionDescriptor d, const char (&key)[5]) {
    int32_t has = 0;
    Descriptors().HasKey(d, FourCC(key), &has);
    return has != 0;
  }

  // A parameters descriptor whose 'TSAL' holds the given item objects.
  DescriptorOwner WithItems(std::initializer_list<PIActionDescriptor> items) {
    // The list is stored even when items is empty, which is how a test tells an empty batch from
    // parameters that have no 'TSAL' at all.
    ListOwner list = tessela::frame::MakeList();
    for (PIActionDescriptor item : items) Lists().PutObject(list.get(), FourCC("TSA "), item);
    DescriptorOwner d = MakeDescriptor();
    Descriptors().PutList(d.get(), FourCC("TSAL"), list.get());
    return d;
  }

  tessela::hostapp::Host host_;
};

// The three items differ on purpose: one sized in pixels with resampling and a hiding mask, one
// sized in points without resampling and with a revealing mask, and one with neither size nor
// mask. A detail leaking from one item into the next would show up in the loop below.
TEST_F(RunParametersTest, WrittenBatchReadsBackTheSame) {
  RunContext written;
  TesselaAction sized = Item("Tessela Core 2", "Portrait", "Soft Glow");
  // The fields are pixel width, pixel height, width and height in points, resolution and resample.
  // Here that is 1200 x 800 pixels at 300 ppi; the next item's 432 x 288 points are 6 x 4 inches.
  sized.resize = ResizeSpec{1200, 800, 0, 0, 300, true};
  sized.maskMode = kMaskHide;
  TesselaAction inPoints = Item("Tessela Acuity Final 2", "Sharpen", "Crisp");
  inPoints.resize = ResizeSpec{0, 0, 432, 288, 0, false};
  inPoints.maskMode = kMaskReveal;
  TesselaAction plain = Item("Tessela Tint 2", "Warm", "Amber");
  written.batch = {sized, inPoints, plain};
  written.mergeResults = true;
  written.createMask = true;
  written.hideEffect = true;

  DescriptorOwner parameters;
  ASSERT_EQ(WriteRunParameters(written, parameters.out()), 0);

  RunContext read;
  // Set beforehand so that the check below can tell a selection left alone from one overwritten by
  // the first item.
  read.module = "stored module";
  ASSERT_EQ(ReadRunParameters(parameters.get(), read), 0);
  ASSERT_EQ(read.batch.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.batch[i].module, written.batch[i].module);
    EXPECT_EQ(read.batch[i].set, written.batch[i].set);
    EXPECT_EQ(read.batch[i].effect, written.batch[i].effect);
    EXPECT_EQ(read.batch[i].resize, written.batch[i].resize);
    EXPECT_EQ(read.batch[i].maskMode, written.batch[i].maskMode);
    // The resolved pointer belongs to one run and is not part of what is stored, so a reader has
    // to leave it null.
    EXPECT_EQ(read.batch[i].resolved, nullptr);
  }
  EXPECT_TRUE(read.showBatch);
  EXPECT_EQ(read.module, "stored module");  // more than one item: the selection stays
  EXPECT_TRUE(read.mergeResults);
  EXPECT_TRUE(read.createMask);
  EXPECT_TRUE(read.hideEffect);
}

// Each dimension picks its own unit: the width of 640 goes out as pixels and the height of 288 as
// points, which is 4 inches. Mixing both in one item shows that the choice is made per dimension
// and not once per item.
TEST_F(RunParametersTest, SizesAreStoredInPixelsOrPointsByUnit) {
  RunContext context;
  TesselaAction item = Item("M", "S", "E");
  item.resize = ResizeSpec{640, 0, 0, 288, 240, false};
  context.batch = {item};
  DescriptorOwner parameters;
  ASSERT_EQ(WriteRunParameters(context, parameters.out()), 0);

  ListOwner list;
  ASSERT_EQ(Descriptors().GetList(parameters.get(), FourCC("TSAL"), list.out()), 0);
  DescriptorOwner object;
  TypeID cls = 0;
  ASSERT_EQ(Lists().GetObject(list.get(), 0, &cls, object.out()), 0);
  EXPECT_EQ(cls, FourCC("TSA "));
  TypeID unit = 0;
  double value = 0;
  ASSERT_EQ(Descriptors().GetUnitFloat(object.get(), FourCC("Wdth"), &unit, &value), 0);
  EXPECT_EQ(unit, FourCC("#Pxl"));
  EXPECT_EQ(value, 640);
  ASSERT_EQ(Descriptors().GetUnitFloat(object.get(), FourCC("Hght"), &unit, &value), 0);
  EXPECT_EQ(unit, FourCC("#Rlt"));
  EXPECT_EQ(value, 288);
  ASSERT_EQ(Descriptors().GetFloat(object.get(), FourCC("Rslt"), &value), 0);
  EXPECT_EQ(value, 240);
  // False is stored by leaving the key out. Writing it with a false value would read back as true,
  // because the reader goes by presence.
  EXPECT_FALSE(Has(object.get(), "Rsmp"));
  EXPECT_FALSE(Has(object.get(), "TSCM"));  // no mask on this item
}

// 'TSCM' is written when the results are merged or there is just one item, even if its value is
// false. 'TSHE' needs that and createMask as well. For two merged items without a mask, 'TSCM' is
// there and 'TSHE' is not.
TEST_F(RunParametersTest, TopLevelMaskKeysOnlyWhereTheyApply) {
  const struct {
    size_t items;
    bool merge, createMask;
    bool hasCreateMask, hasHideEffect;
  } cases[] = {
      {2, false, true, false, false},  // separate layers: each item carries its own mask
      {2, true, true, true, true},
      {2, true, false, true, false},
      {1, false, true, true, true},
      {1, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " items, merge " << c.merge << ", mask " << c.createMask);
    RunContext context;
    for (size_t i = 0; i < c.items; ++i) context.batch.push_back(Item("M", "S", "E"));
    context.mergeResults = c.merge;
    context.createMask = c.createMask;
    // On in every case, so a missing 'TSHE' can only come from the rule and not from the option
    // being off.
    context.hideEffect = true;
    DescriptorOwner parameters;
    ASSERT_EQ(WriteRunParameters(context, parameters.out()), 0);
    EXPECT_TRUE(Has(parameters.get(), "TSFl"));
    EXPECT_EQ(Has(parameters.get(), "TSCM"), c.hasCreateMask);
    EXPECT_EQ(Has(parameters.get(), "TSHE"), c.hasHideEffect);
  }
}

// A batch of one is also the user's selection: its three names are copied to the context, and the
// batch view stays as it was, unlike with several items or none.
TEST_F(RunParametersTest, OneItemBecomesTheSelection) {
  DescriptorOwner item = MakeDescriptor();
  Descriptors().PutString(item.get(), FourCC("TSMd"), "Tessela Core 2");
  Descriptors().PutString(item.get(), FourCC("TSSt"), "Portrait");
  Descriptors().PutString(item.get(), FourCC("TSAc"), "Soft Glow");
  DescriptorOwner parameters = WithItems({item.get()});
  RunContext context;
  context.showBatch = false;
  ASSERT_EQ(ReadRunParameters(parameters.get(), context), 0);
  ASSERT_EQ(context.batch.size(), 1u);
  EXPECT_EQ(context.module, "Tessela Core 2");
  EXPECT_EQ(context.set, "Portrait");
  EXPECT_EQ(context.effect, "Soft Glow");
  EXPECT_FALSE(context.showBatch);
  // With no size keys the optional stays empty; it does not become a size of zeros.
  EXPECT_FALSE(context.batch[0].resize.has_value());
}

// An empty list is a valid request and returns 0. It is told apart from a single item by turning
// the batch view on.
TEST_F(RunParametersTest, EmptyListShowsTheBatchAndRunsNothing) {
  DescriptorOwner parameters = WithItems({});
  RunContext context;
  ASSERT_EQ(ReadRunParameters(parameters.get(), context), 0);
  EXPECT_TRUE(context.batch.empty());
  EXPECT_TRUE(context.showBatch);
}

// Each item carries a single detail, and its position in WithItems is its index in the batch
// checked below. An odd detail is dropped from its item, but neither the item nor the rest of the
// batch is lost.
TEST_F(RunParametersTest, ItemDetailsTheReaderDoesNotTake) {
  DescriptorOwner percent = MakeDescriptor();
  Descriptors().PutUnitFloat(percent.get(), FourCC("Wdth"), FourCC("#Prc"), 50);
  DescriptorOwner maskWithoutHide = MakeDescriptor();
  Descriptors().PutBoolean(maskWithoutHide.get(), FourCC("TSCM"), 1);
  DescriptorOwner resampleOnly = MakeDescriptor();
  Descriptors().PutBoolean(resampleOnly.get(), FourCC("Rsmp"), 0);  // present: resample
  DescriptorOwner hugePixels = MakeDescriptor();
  // The value is far above 2147483647, the most a 32-bit pixel count holds. Converting such a
  // double to the integer type is undefined in C++, so the range has to be tested before the
  // conversion.
  Descriptors().PutUnitFloat(hugePixels.get(), FourCC("Wdth"), FourCC("#Pxl"), 1e12);
  DescriptorOwner parameters =
      WithItems({percent.get(), maskWithoutHide.get(), resampleOnly.get(), hugePixels.get()});

  RunContext context;
  ASSERT_EQ(ReadRunParameters(parameters.get(), context), 0);
  ASSERT_EQ(context.batch.size(), 4u);
  EXPECT_FALSE(context.batch[0].resize.has_value());  // a percentage is no size
  EXPECT_EQ(context.batch[1].maskMode, kMaskNone);    // no 'TSHE': no mask
  ASSERT_TRUE(context.batch[2].resize.has_value());
  EXPECT_TRUE(context.batch[2].resize->resample);
  EXPECT_FALSE(context.batch[3].resize.has_value());  // no pixel count can hold it
  // Items without name keys are kept and read as empty names.
  for (const TesselaAction& item : context.batch) EXPECT_EQ(item.module, "");
}

// Without 'TSAL' there is no batch, so only the module name is taken over. The 'TSDt' block must
// not be mistaken for the identity that marks an about request.
TEST_F(RunParametersTest, ModuleStartRequestNamesTheModuleOnly) {
  DescriptorOwner parameters = MakeDescriptor();
  const std::string longName(700, 'x');  // longer than any fixed name buffer
  Descriptors().PutString(parameters.get(), FourCC("TSMd"), longName.c_str());
  const uint64_t address = 0x1234;
  Descriptors().PutData(parameters.get(), FourCC("TSDt"), 8, &address);
  RunContext context;
  ASSERT_EQ(ReadRunParameters(parameters.get(), context), 0);
  EXPECT_EQ(context.module, longName);
  EXPECT_TRUE(context.batch.empty());
  EXPECT_FALSE(context.HasIdentity());
}

// The blocks are 2, 3 and 4 bytes long with different contents, so swapped keys or a length
// carried over from another block would fail a comparison. Each length has to come from the
// descriptor.
TEST_F(RunParametersTest, AboutRequestCarriesThreeBlocks) {
  const uint8_t identity[] = {'I', 'D'};
  const uint8_t picture[] = {1, 2, 3};
  const uint8_t alternate[] = {4, 5, 6, 7};
  DescriptorOwner parameters = MakeDescriptor();
  Descriptors().PutData(parameters.get(), FourCC("Idnt"), sizeof identity, identity);
  Descriptors().PutData(parameters.get(), FourCC("TSAb"), sizeof picture, picture);
  Descriptors().PutData(parameters.get(), FourCC("TSAl"), sizeof alternate, alternate);
  RunContext context;
  ASSERT_EQ(ReadRunParameters(parameters.get(), context), 0);
  EXPECT_EQ(context.identity, std::vector<uint8_t>(identity, identity + 2));
  EXPECT_EQ(context.aboutImage, std::vector<uint8_t>(picture, picture + 3));
  EXPECT_EQ(context.aboutAltImage, std::vector<uint8_t>(alternate, alternate + 4));
}

TEST_F(RunParametersTest, AboutRequestWithMissingBlocksReadsThemEmpty) {
  const uint8_t identity[] = {'I', 'D'};
  DescriptorOwner parameters = MakeDescriptor();
  Descriptors().PutData(parameters.get(), FourCC("Idnt"), sizeof identity, identity);
  RunContext context;
  // The error code does not undo what was read before it: the identity stays in the context, so a
  // caller can still recognise an about request after a nonzero result.
  EXPECT_NE(ReadRunParameters(parameters.get(), context), 0);  // the last block is missing
  EXPECT_TRUE(context.HasIdentity());
  EXPECT_TRUE(context.aboutImage.empty());
  EXPECT_TRUE(context.aboutAltImage.empty());
}

// A null descriptor is the ordinary case of a run without recorded parameters. It counts as
// success and leaves the context untouched, so settings loaded earlier stay in force.
TEST_F(RunParametersTest, NoDescriptorKeepsTheStoredSettings) {
  RunContext context;
  context.module = "stored";
  context.mergeResults = true;
  EXPECT_EQ(ReadRunParameters(nullptr, context), 0);
  EXPECT_EQ(context.module, "stored");
  EXPECT_TRUE(context.mergeResults);
}

}  // namespace
}  // namespace varnex
