// Layer groups and fill layers made, changed and moved through descriptors as
// recorded actions carry them, checked on the composite against per-pixel formulas
// written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "tessela/hostapp/image_file.h"

namespace tessela::hostapp::testing {
namespace {

const TypeID kLyr = C("Lyr "), kAdjL = C("AdjL"), kChnl = C("Chnl");
const TypeID kSection = StringIDToTypeID("layerSection"), kContent = StringIDToTypeID("contentLayer");
const TypeID kSolid = StringIDToTypeID("solidColorLayer");

Descriptor Args(std::initializer_list<std::pair<TypeID, Value>> items) {
  Descriptor d;
  for (const auto& [k, v] : items) d.Put(k, v.Clone());
  return d;
}

Value ListOf(std::vector<Value> items) {
  List l;
  for (Value& v : items) l.Append(std::move(v));
  return Value::ListOf(std::move(l));
}

Value Rgb(double r, double g, double b) {
  return Value::Object(C("RGBC"), Args({{C("Rd  "), Value::Float(r)}, {C("Grn "), Value::Float(g)}, {C("Bl  "), Value::Float(b)}}));
}

Value Mode(TypeID mode) { return Value::Enumerated(C("BlnM"), mode); }
Value PassThrough() { return Mode(StringIDToTypeID("passThrough")); }

// A per-pixel value on samples 0..1.
struct Color {
  double c[3];
};

double Sample(const Raster& r, int x, int y, int c) { return r.at(x, y, c) / double(Raster::MaxValue(r.depth())); }

// Ramps across, down and diagonally, so every pixel differs.
DocState Ramps(int w, int h, int depth) {
  DocState s = SolidState(w, h, ColorMode::RGB, depth, {0, 0, 0});
  Raster& r = Unshare(s.layers[0].pixels);
  const double m = Raster::MaxValue(depth);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      r.set(x, y, 0, static_cast<uint32_t>(std::lround(m * x / (w - 1))));
      r.set(x, y, 1, static_cast<uint32_t>(std::lround(m * y / (h - 1))));
      r.set(x, y, 2, static_cast<uint32_t>(std::lround(m * ((x + y) % w) / (w - 1))));
    }
  return s;
}

// Compares the composite with a formula of (x, y); a level either way for
// rounding, and `tolerance` (of 1) where the formula's figures are rounded.
void ExpectImage(const Raster& got, const std::function<Color(int, int)>& want, const std::string& what,
                 double tolerance = 0) {
  const double m = Raster::MaxValue(got.depth());
  int wrong = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x) {
      const Color w = want(x, y);
      for (int c = 0; c < 3; ++c) {
        const double expected = std::round(std::clamp(w.c[c], 0.0, 1.0) * m);
        if (std::fabs(got.at(x, y, c) - expected) > 1.5 + tolerance * m && wrong++ < 3)
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") channel " << c << " is " << got.at(x, y, c)
                        << ", the formula gives " << expected;
      }
    }
  EXPECT_EQ(wrong, 0) << what;
}

class LayerGroupTest : public CommandTest {
 protected:
  // A new pixel layer above the target holding colour `p` at opacity `alpha` in
  // the left part of the image (x < split), transparent elsewhere.
  void PixelLayer(const char* name, Color p, double alpha, int split) {
    MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(kLyr)}, {C("Usng"), Value::Object(kLyr, Args({{C("Nm  "), Value::String(name)}}))}}));
    DocState s = active().state();
    Raster& r = Unshare(s.target_layer().pixels);
    const double m = Raster::MaxValue(s.depth);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < split; ++x) {
        for (int c = 0; c < 3; ++c) r.set(x, y, c, static_cast<uint32_t>(std::lround(p.c[c] * m)));
        r.set(x, y, 3, static_cast<uint32_t>(std::lround(alpha * m)));
      }
    active().Retarget(std::move(s));
  }
  void Invert() {
    MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(kAdjL)},
                              {C("Usng"), Value::Object(kAdjL, Args({{C("Type"), Value::Class(C("Invr"))}}))}}));
  }
  void Select(const std::string& name, const char* modifier = nullptr) {
    Descriptor args = Args({{C("null"), Ref().Name(kLyr, name)}});
    if (modifier) args.Put(StringIDToTypeID("selectionModifier"),
                           Value::Enumerated(StringIDToTypeID("selectionModifierType"), StringIDToTypeID(modifier)));
    MustPlay(C("slct"), args);
  }
  // A group of the selected layers as the editor records it.
  void GroupSelected(std::initializer_list<std::pair<TypeID, Value>> props = {}) {
    MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(kSection)},
                              {C("From"), Ref().Ordinal(kLyr, C("Trgt"))},
                              {C("Usng"), Value::Object(kSection, Args(props))}}));
  }
  void SetTarget(std::initializer_list<std::pair<TypeID, Value>> props) {
    MustPlay(C("setd"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))}, {C("T   "), Value::Object(kLyr, Args(props))}}));
  }
  // The mask revealing from the left edge (0) to the right (full), hiding the top rows.
  void MaskTarget() {
    DocState s = active().state();
    Raster sel(s.width, s.height, 1, s.depth);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        sel.set(x, y, 0, y < 3 ? 0 : static_cast<uint32_t>(std::lround(Raster::MaxValue(s.depth) * x / (s.width - 1.0))));
    s.selection = MakeShared(std::move(sel));
    active().Retarget(std::move(s));
    MustPlay(C("Mk  "), Args({{C("Nw  "), Value::Class(kChnl)},
                              {C("At  "), Ref().Enum(kChnl, kChnl, C("Msk "))},
                              {C("Usng"), Value::Enumerated(C("UsrM"), C("RvlS"))}}));
  }
  double MaskAt(int position, int x, int y) {
    const Layer& l = active().state().layers[position];
    return l.mask ? Sample(*l.mask, x, y, 0) : 1.0;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Layer& l : active().state().layers) names.push_back(l.name);
    return names;
  }
  // The name of the group holding each layer ("" at the top level).
  std::vector<std::string> Parents() {
    std::vector<std::string> out;
    const DocState& s = active().state();
    for (int i = 0; i < static_cast<int>(s.layers.size()); ++i) {
      const int p = ParentPosition(s, i);
      out.push_back(p < 0 ? "" : s.layers[p].name);
    }
    return out;
  }
  Raster Flat() { return CompositeImage(active().state(), false); }
};

struct GroupCase {
  const char* name;
  bool passThrough;
  double opacity;
  bool masked;
};

// Background ramps; "Patch" of colour P at 60 % over the left half; a group of
// Patch and an Invert layer. Passing through, the invert reaches the background;
// on its own the group inverts the patch only, and only where it covers.
TEST_F(LayerGroupTest, PassThroughAndNormalGroupsMatchTheirFormulasAt8And16BitsWithMaskAndOpacity) {
  const GroupCase cases[] = {
      {"pass-through", true, 100, false},      {"normal", false, 100, false},
      {"pass-through 40%", true, 40, false},   {"normal 40%", false, 40, false},
      {"pass-through masked 70%", true, 70, true}, {"normal masked 70%", false, 70, true},
  };
  const Color p{{0.9, 0.3, 0.1}};
  for (int depth : {8, 16})
    for (const GroupCase& g : cases) {
      const std::string what = std::string(g.name) + ", " + std::to_string(depth) + " bits";
      const int w = 32, h = 24;
      AddDocument(Ramps(w, h, depth));
      const Raster bg = active().state().layers[0].pixels->Clone();
      PixelLayer("Patch", p, 0.6, w / 2);
      Invert();
      Select("Patch", "addToSelection");  // the invert layer stays selected beside it
      GroupSelected({{C("Nm  "), Value::String("Look")},
                     {C("Md  "), g.passThrough ? PassThrough() : Mode(C("Nrml"))},
                     {C("Opct"), Value::UnitFloat(C("#Prc"), g.opacity)}});
      ASSERT_EQ(Names(), (std::vector<std::string>{"Background", "Patch", "Invert 1", "Look"})) << what;
      ASSERT_EQ(Parents(), (std::vector<std::string>{"", "Look", "Look", ""})) << what;
      if (g.masked) MaskTarget();
      const Raster& patch = *active().state().layers[1].pixels;
      auto formula = [&](int x, int y) {
        const double a = Sample(patch, x, y, 3), wgt = g.opacity / 100 * (g.masked ? MaskAt(3, x, y) : 1.0);
        Color out;
        for (int c = 0; c < 3; ++c) {
          const double b = Sample(bg, x, y, c), pc = Sample(patch, x, y, c);
          // Passing through, the invert takes the patch over the background; on its
          // own, the inverted patch goes over the background.
          const double shown = g.passThrough ? 1 - (b * (1 - a) + pc * a) : b * (1 - a) + (1 - pc) * a;
          out.c[c] = b + wgt * (shown - b);
        }
        return out;
      };
      ExpectImage(Flat(), formula, what);
      docs().Close(active().id());
    }
}

TEST_F(LayerGroupTest, NestedGroupsCompositeInsideOutAndHiddenGroupsHideTheirMembers) {
  AddDocument(Ramps(24, 16, 8));
  const Raster bg = active().state().layers[0].pixels->Clone();
  const Color p{{0.2, 0.8, 0.4}};
  PixelLayer("Patch", p, 1.0, 12);
  Invert();
  Select("Patch", "addToSelectionContinuous");
  GroupSelected();  // Group 1, passing through, inside...
  GroupSelected({{C("Md  "), Mode(C("Nrml"))}, {C("Opct"), Value::UnitFloat(C("#Prc"), 50)}});  // ...Group 2, on its own
  ASSERT_EQ(Names(), (std::vector<std::string>{"Background", "Patch", "Invert 1", "Group 1", "Group 2"}));
  ASSERT_EQ(Parents(), (std::vector<std::string>{"", "Group 1", "Group 1", "Group 2", ""}));
  // Inside a group on its own the inner invert reaches only the patch.
  ExpectImage(Flat(), [&](int x, int y) {
    Color out;
    for (int c = 0; c < 3; ++c) {
      const double b = Sample(bg, x, y, c);
      out.c[c] = x < 12 ? b + 0.5 * ((1 - p.c[c]) - b) : b;
    }
    return out;
  }, "nested");
  // Passing through at the top, the same invert reaches the background too.
  SetTarget({{C("Md  "), PassThrough()}, {C("Opct"), Value::UnitFloat(C("#Prc"), 100)}});
  ExpectImage(Flat(), [&](int x, int y) {
    Color out;
    for (int c = 0; c < 3; ++c) out.c[c] = 1 - (x < 12 ? p.c[c] : Sample(bg, x, y, c));
    return out;
  }, "both passing through");
  Select("Group 1");
  SetTarget({{C("Vsbl"), Value::Boolean(false)}});
  EXPECT_EQ(FirstDifferenceForTest(Flat(), bg), -1) << "a hidden group hides the layers in it";
}

TEST_F(LayerGroupTest, GroupingAndUngroupingKeepTheOrderAndTheImage) {
  AddDocument(Ramps(16, 12, 8));
  PixelLayer("A", {{1, 0, 0}}, 0.5, 8);
  PixelLayer("B", {{0, 1, 0}}, 0.5, 12);
  PixelLayer("C", {{0, 0, 1}}, 0.5, 4);
  const Raster before = Flat();
  Select("A");
  Select("B", "addToSelection");
  GroupSelected();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "A", "B", "Group 1", "C"}));
  EXPECT_EQ(Parents(), (std::vector<std::string>{"", "Group 1", "Group 1", "", ""}));
  EXPECT_EQ(active().state().targetLayer, 3);
  EXPECT_EQ(FirstDifferenceForTest(Flat(), before), -1) << "a group passing through changes nothing";
  // An empty group made without From goes above the target, named in turn.
  MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(kSection)}}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "A", "B", "Group 1", "Group 2", "C"}));
  MustPlay(C("Dlt "), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))}}));
  Select("Group 1");
  MustPlay(StringIDToTypeID("ungroupLayersEvent"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))}}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "A", "B", "C"}));
  EXPECT_EQ(Parents(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(FirstDifferenceForTest(Flat(), before), -1);
  // Ungrouping what is no group is refused in words.
  EXPECT_NE(Play(StringIDToTypeID("ungroupLayersEvent")), 0);
  EXPECT_NE(message_.find("Ungroup Layers: the layer \"B\" is not a group"), std::string::npos) << message_;
}

TEST_F(LayerGroupTest, MovesStepIntoOutOfAndAcrossGroups) {
  AddDocument(Ramps(8, 8, 8));
  PixelLayer("A", {{1, 0, 0}}, 1, 2);
  PixelLayer("B", {{0, 1, 0}}, 1, 4);
  Select("A");
  GroupSelected();
  PixelLayer("C", {{0, 0, 1}}, 1, 6);  // above the group, out of it
  ASSERT_EQ(Names(), (std::vector<std::string>{"Background", "A", "Group 1", "C", "B"}));
  Select("B");
  struct Step {
    TypeID where;
    std::vector<std::string> names, parents;
  };
  const TypeID down = C("Prvs"), up = C("Nxt ");
  const Step steps[] = {
      {down, {"Background", "A", "Group 1", "B", "C"}, {"", "Group 1", "", "", ""}},         // past C
      {down, {"Background", "A", "B", "Group 1", "C"}, {"", "Group 1", "Group 1", "", ""}},  // into the group, at its top
      {down, {"Background", "B", "A", "Group 1", "C"}, {"", "Group 1", "Group 1", "", ""}},  // past A
      {down, {"Background", "B", "A", "Group 1", "C"}, {"", "", "Group 1", "", ""}},         // out, below it
      {down, {"Background", "B", "A", "Group 1", "C"}, {"", "", "Group 1", "", ""}},         // the background stops it
      {up, {"Background", "B", "A", "Group 1", "C"}, {"", "Group 1", "Group 1", "", ""}},    // in again, at its bottom
      {up, {"Background", "A", "B", "Group 1", "C"}, {"", "Group 1", "Group 1", "", ""}},    // past A
      {up, {"Background", "A", "Group 1", "B", "C"}, {"", "Group 1", "", "", ""}},           // out, above it
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    MustPlay(C("move"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))}, {C("T   "), Ref().Ordinal(kLyr, steps[i].where)}}));
    EXPECT_EQ(Names(), steps[i].names) << "step " << i;
    EXPECT_EQ(Parents(), steps[i].parents) << "step " << i;
    EXPECT_EQ(active().state().target_layer().name, "B") << "step " << i;
  }
  // A group moves with everything in it, and an index just above a group's end
  // marker puts the layer into it, at its bottom; deleting the group deletes them.
  Select("Group 1");
  MustPlay(C("move"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))}, {C("T   "), Ref().Ordinal(kLyr, C("Frnt"))}}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "B", "C", "A", "Group 1"}));
  EXPECT_EQ(Parents(), (std::vector<std::string>{"", "", "", "Group 1", ""}));
  Select("C");
  MustPlay(C("move"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))}, {C("T   "), Ref().Index(kLyr, 3)}}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "B", "C", "A", "Group 1"}));
  EXPECT_EQ(Parents(), (std::vector<std::string>{"", "", "Group 1", "Group 1", ""}));
  Select("Group 1");
  MustPlay(C("Dlt "), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))}}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "B"}));
  // A layer made while a group's member is the target joins that group.
  MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(kSection)}, {C("From"), Ref().Ordinal(kLyr, C("Trgt"))}}));
  Select("B");
  PixelLayer("D", {{1, 1, 1}}, 1, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "B", "D", "Group 1"}));
  EXPECT_EQ(Parents(), (std::vector<std::string>{"", "Group 1", "Group 1", ""}));
}

// Background, then Group 1 holding A and Group 2 (which holds B), then C on top:
// as the editor counts, each group's end marker below its members takes an index.
//   0 Background  1 end of Group 1  2 A  3 end of Group 2  4 B  5 Group 2  6 Group 1  7 C
class LayerIndexTest : public LayerGroupTest {
 protected:
  void Build() {
    AddDocument(Ramps(8, 8, 8));
    PixelLayer("A", {{1, 0, 0}}, 1, 2);
    GroupSelected();
    Select("A");
    PixelLayer("B", {{0, 1, 0}}, 1, 4);
    GroupSelected();
    Select("Group 1");
    PixelLayer("C", {{0, 0, 1}}, 1, 1);  // narrower than A and B, which show beside it
    ASSERT_EQ(Names(), (std::vector<std::string>{"Background", "A", "B", "Group 2", "Group 1", "C"}));
    ASSERT_EQ(Parents(), (std::vector<std::string>{"", "Group 1", "Group 2", "Group 1", "", ""}));
  }
  // Every member lies right below its group, inside the group's range.
  void ExpectWellFormed() {
    const DocState& s = active().state();
    for (int i = 0; i < static_cast<int>(s.layers.size()); ++i) {
      if (s.layers[i].parent == 0) continue;
      const int p = ParentPosition(s, i);
      ASSERT_GE(p, 0) << s.layers[i].name << " names a parent that is no group above it";
      EXPECT_GE(i, GroupBottom(s, p)) << s.layers[i].name << " lies outside its group";
    }
  }
};

TEST_F(LayerIndexTest, IndexesCountEachGroupsEndMarker) {
  Build();
  const struct {
    uint32_t index;
    const char* layer;  // null: an end marker or nothing, which no layer answers
  } cases[] = {{0, "Background"}, {1, nullptr}, {2, "A"},       {3, nullptr}, {4, "B"},
               {5, "Group 2"},    {6, "Group 1"}, {7, "C"},     {8, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index));
    const SPErr code = Play(C("slct"), Args({{C("null"), Ref().Index(kLyr, c.index)}}));
    if (c.layer == nullptr) {
      EXPECT_EQ(code, kNoSuchObjectErr);
      EXPECT_NE(message_.find("Select: the layer index " + std::to_string(c.index) + " does not exist"),
                std::string::npos) << message_;
      continue;
    }
    ASSERT_EQ(code, 0) << message_;
    EXPECT_EQ(active().state().target_layer().name, c.layer);
    // The index a layer reports is the one that selects it.
    Descriptor d = Get(Ref().Ordinal(kLyr, C("Trgt")).r);
    int32_t reported = -1;
    EXPECT_TRUE(d.GetInteger(C("ItmI"), reported));
    EXPECT_EQ(reported, static_cast<int32_t>(c.index));
  }
  Descriptor doc = Get(Ref().Ordinal(C("Dcmn"), C("Trgt")).r);
  int32_t layers = 0;
  EXPECT_TRUE(doc.GetInteger(C("NmbL"), layers));
  EXPECT_EQ(layers, 7);  // indexes 1 to 7, the end markers among them
}

// A move to an index puts the layer (a group with everything in it) where that
// index is afterwards: just above an end marker is inside that group at its bottom,
// just above a group's own index is above the group, beside it.
TEST_F(LayerIndexTest, MovesToAnIndexLandWhereTheEditorPutsThem) {
  const struct {
    const char* what;
    const char* layer;
    uint32_t index;
    std::vector<std::string> names, parents;  // empty: refused
  } cases[] = {
      {"C above the background", "C", 1,
       {"Background", "C", "A", "B", "Group 2", "Group 1"}, {"", "", "Group 1", "Group 2", "Group 1", ""}},
      {"C into Group 1 at its bottom", "C", 2,
       {"Background", "C", "A", "B", "Group 2", "Group 1"}, {"", "Group 1", "Group 1", "Group 2", "Group 1", ""}},
      {"C into Group 2 at its bottom", "C", 4,
       {"Background", "A", "C", "B", "Group 2", "Group 1"}, {"", "Group 1", "Group 2", "Group 2", "Group 1", ""}},
      {"C above Group 2, inside Group 1", "C", 6,
       {"Background", "A", "B", "Group 2", "C", "Group 1"}, {"", "Group 1", "Group 2", "Group 1", "Group 1", ""}},
      {"C where it is", "C", 7,
       {"Background", "A", "B", "Group 2", "Group 1", "C"}, {"", "Group 1", "Group 2", "Group 1", "", ""}},
      {"A up above Group 2", "A", 5,
       {"Background", "B", "Group 2", "A", "Group 1", "C"}, {"", "Group 2", "Group 1", "Group 1", "", ""}},
      {"Group 2 with B out of Group 1", "Group 2", 3,
       {"Background", "B", "Group 2", "A", "Group 1", "C"}, {"", "Group 2", "", "Group 1", "", ""}},
      {"Group 2 below the background", "Group 2", 1, {}, {}},
      {"C past the top", "C", 9, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    Select(c.layer);
    const SPErr code = Play(C("move"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))}, {C("T   "), Ref().Index(kLyr, c.index)},
                                             {C("Adjs"), Value::Boolean(false)}, {C("Vrsn"), Value::Integer(5)}}));
    if (c.names.empty()) {
      EXPECT_EQ(code, kParamErr);
      EXPECT_NE(message_.find("Move: the key 'T   ' (to) names no place in the layer stack: layer index " +
                              std::to_string(c.index)), std::string::npos) << message_;
      EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "A", "B", "Group 2", "Group 1", "C"}));
    } else {
      ASSERT_EQ(code, 0) << message_;
      EXPECT_EQ(Names(), c.names);
      EXPECT_EQ(Parents(), c.parents);
      EXPECT_EQ(active().state().target_layer().name, c.layer);
      // Afterwards the layer answers the index it was moved to.
      MustPlay(C("slct"), Args({{C("null"), Ref().Index(kLyr, c.index)}}));
      EXPECT_EQ(active().state().target_layer().name, c.layer);
      ExpectWellFormed();
    }
    docs().Close(active().id());
  }
}

// A group is duplicated with everything in it, right above itself in the group that
// holds it; a layer's copy stays in its layer's group, never in a group above it.
TEST_F(LayerIndexTest, DuplicatesKeepTheTreeWhole) {
  const struct {
    const char* layer;
    std::vector<std::string> names, parents;
  } cases[] = {
      {"Group 1",
       {"Background", "A", "B", "Group 2", "Group 1", "A", "B", "Group 2", "Group 1 copy", "C"},
       {"", "Group 1", "Group 2", "Group 1", "", "Group 1 copy", "Group 2", "Group 1 copy", "", ""}},
      {"Group 2",
       {"Background", "A", "B", "Group 2", "B", "Group 2 copy", "Group 1", "C"},
       {"", "Group 1", "Group 2", "Group 1", "Group 2 copy", "Group 1", "", ""}},
      {"Background",
       {"Background", "Background copy", "A", "B", "Group 2", "Group 1", "C"},
       {"", "", "Group 1", "Group 2", "Group 1", "", ""}},
      {"B",
       {"Background", "A", "B", "B copy", "Group 2", "Group 1", "C"},
       {"", "Group 1", "Group 2", "Group 2", "Group 1", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    Build();
    const Raster before = Flat();
    Select(c.layer);
    MustPlay(C("Dplc"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))}, {C("Nm  "), Value::String(std::string(c.layer) + " copy")},
                              {C("Vrsn"), Value::Integer(5)}}));
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(Parents(), c.parents);
    EXPECT_EQ(active().state().target_layer().name, std::string(c.layer) + " copy");
    ExpectWellFormed();
    std::vector<uint32_t> ids;
    for (const Layer& l : active().state().layers) ids.push_back(l.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two layers share an identifier";
    // The copy of a group carries copies of its members: with the original hidden it
    // shows the same image, and hidden as well the members' pixels are gone.
    if (active().state().target_layer().group) {
      Select(c.layer);
      SetTarget({{C("Vsbl"), Value::Boolean(false)}});
      EXPECT_EQ(FirstDifferenceForTest(Flat(), before), -1);
      Select(std::string(c.layer) + " copy");
      SetTarget({{C("Vsbl"), Value::Boolean(false)}});
      EXPECT_NE(FirstDifferenceForTest(Flat(), before), -1);
    }
    docs().Close(active().id());
  }
}

TEST_F(LayerGroupTest, GroupRefusalsNameTheLayerInWords) {
  AddDocument(Ramps(8, 8, 8));
  PixelLayer("A", {{1, 0, 0}}, 1, 2);
  Select("Background");
  EXPECT_NE(Play(C("Mk  "), Args({{C("null"), Ref().Class(kSection)}, {C("From"), Ref().Ordinal(kLyr, C("Trgt"))}})), 0);
  EXPECT_NE(message_.find("the background layer cannot go into a group"), std::string::npos) << message_;
  Select("A");
  EXPECT_NE(Play(C("setd"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))},
                                  {C("T   "), Value::Object(kLyr, Args({{C("Md  "), PassThrough()}}))}})),
            0);
  EXPECT_NE(message_.find("\"A\" is no group and cannot pass through"), std::string::npos) << message_;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "A"}));
}

TEST_F(LayerGroupTest, SavedAndMergedImagesKeepTheGroupsLook) {
  AddDocument(Ramps(20, 14, 16));
  PixelLayer("Patch", {{0.9, 0.3, 0.1}}, 0.6, 10);
  Invert();
  Select("Patch", "addToSelection");
  GroupSelected({{C("Md  "), Mode(C("Nrml"))}, {C("Opct"), Value::UnitFloat(C("#Prc"), 70)}});
  PixelLayer("Hidden", {{0, 0, 1}}, 1, 20);
  SetTarget({{C("Vsbl"), Value::Boolean(false)}});
  const Raster expected = Flat();
  MustPlay(C("save"), Args({{C("As  "), Value::Object(C("Pht3"), Descriptor())},
                            {C("In  "), Value::Alias(File("g.psd"))},
                            {C("Cpy "), Value::Boolean(true)}}));
  ImageContent read = ReadImageFile(File("g.psd"));
  EXPECT_EQ(FirstDifferenceForTest(CompositeImage(read.state, false), expected), -1);
  MustPlay(C("CpyM"));
  EXPECT_EQ(docs().clipboard().pixels->at(3, 5, 0), expected.at(3, 5, 0));
  MustPlay(C("MrgV"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "Hidden"}));
  EXPECT_EQ(FirstDifferenceForTest(*active().state().layers[0].pixels, expected), -1);
}

// --- fill layers -------------------------------------------------------------

struct FillCase {
  const char* name;
  Value type;                                  // the Type object of the contentLayer
  std::function<Color(double x, double y)> color;  // at the pixel's centre, w x h = 40 x 20
  std::function<double(double x, double y)> alpha;
  double tolerance = 0;  // of 1, for figures given to a few digits
};

Value Stop(Value color, int location, int midpoint = 50) {
  return Value::Object(C("Clrt"), Args({{C("Clr "), color}, {C("Type"), Value::Enumerated(C("Clry"), C("UsrS"))},
                                        {C("Lctn"), Value::Integer(location)}, {C("Mdpn"), Value::Integer(midpoint)}}));
}
Value Opacity(double percent, int location) {
  return Value::Object(C("TrnS"), Args({{C("Opct"), Value::UnitFloat(C("#Prc"), percent)},
                                        {C("Lctn"), Value::Integer(location)}, {C("Mdpn"), Value::Integer(50)}}));
}
Value Gradient(std::vector<Value> colors, std::vector<Value> opacity, TypeID type, double angle,
               double scale = 100, bool reverse = false) {
  Descriptor g = Args({{C("Nm  "), Value::String("Custom")}, {C("GrdF"), Value::Enumerated(C("GrdF"), C("CstS"))},
                       {C("Intr"), Value::Float(4096)}, {C("Clrs"), ListOf(std::move(colors))}});
  if (!opacity.empty()) g.Put(C("Trns"), ListOf(std::move(opacity)));
  return Value::Object(StringIDToTypeID("gradientLayer"),
                       Args({{C("Grad"), Value::Object(C("Grdn"), std::move(g))},
                             {C("Type"), Value::Enumerated(C("GrdT"), type)},
                             {C("Angl"), Value::UnitFloat(C("#Ang"), angle)},
                             {C("Scl "), Value::UnitFloat(C("#Prc"), scale)},
                             {C("Rvrs"), Value::Boolean(reverse)}}));
}
Value Solid(Value color) { return Value::Object(StringIDToTypeID("solidColorLayer"), Args({{C("Clr "), color}})); }

Color Mix(Color a, Color b, double f) {
  return {{a.c[0] + f * (b.c[0] - a.c[0]), a.c[1] + f * (b.c[1] - a.c[1]), a.c[2] + f * (b.c[2] - a.c[2])}};
}
double One(double, double) { return 1; }

std::vector<FillCase> FillCases() {
  const Color red{{1, 0, 0}}, blue{{0, 0, 1}}, white{{1, 1, 1}};
  auto constant = [](Color c) { return [c](double, double) { return c; }; };
  std::vector<FillCase> k;
  k.push_back({"RGB colour", Solid(Rgb(51, 102, 204)), constant({{0.2, 0.4, 0.8}}), One});
  // H 210, S 50 %, B 80 %: chroma 0.4 from 0.4 to 0.8, hue halfway from cyan to blue.
  k.push_back({"HSB colour", Solid(Value::Object(C("HSBC"), Args({{C("H   "), Value::UnitFloat(C("#Ang"), 210)},
                                                                  {C("Strt"), Value::Float(50)},
                                                                  {C("Brgh"), Value::Float(80)}}))),
               constant({{0.4, 0.6, 0.8}}), One});
  k.push_back({"grey ink", Solid(Value::Object(C("Grsc"), Args({{C("Gry "), Value::Float(25)}}))),
               constant({{0.75, 0.75, 0.75}}), One});
  // sRGB red is L 54.29 a 80.80 b 69.89 under D50; L 50 neutral is grey 118.8 / 255.
  k.push_back({"Lab red", Solid(Value::Object(C("LbCl"), Args({{C("Lmnc"), Value::Float(54.29)},
                                                              {C("A   "), Value::Float(80.80)},
                                                              {C("B   "), Value::Float(69.89)}}))),
               constant(red), One, 1.0 / 255});
  k.push_back({"Lab grey", Solid(Value::Object(C("LbCl"), Args({{C("Lmnc"), Value::Float(50)},
                                                               {C("A   "), Value::Float(0)},
                                                               {C("B   "), Value::Float(0)}}))),
               constant({{118.8 / 255, 118.8 / 255, 118.8 / 255}}), One, 1.0 / 255});
  // Left to right across the 40 pixels, red to blue.
  k.push_back({"linear 0 degrees", Gradient({Stop(Rgb(255, 0, 0), 0), Stop(Rgb(0, 0, 255), 4096)}, {}, C("Lnr "), 0),
               [=](double x, double) { return Mix(red, blue, x / 40); }, One});
  // Top to bottom at 90 degrees reversed; the midpoint at 25 % puts the halfway
  // colour a quarter of the way; stops between 1024 and 3072 only.
  k.push_back({"linear 90 degrees reversed, midpoint",
               Gradient({Stop(Rgb(255, 0, 0), 1024, 25), Stop(Rgb(255, 255, 255), 3072)}, {}, C("Lnr "), 90, 100, true),
               [=](double, double y) {
                 const double t = std::clamp((y / 20 - 0.25) / 0.5, 0.0, 1.0);  // down the image, reversed upward
                 return Mix(red, white, t < 0.25 ? 0.5 * t / 0.25 : 0.5 + 0.5 * (t - 0.25) / 0.75);
               },
               One});
  // Radial, the radius half the 20-pixel span at 90 degrees scaled by 150 %, fading out.
  k.push_back({"radial with transparency",
               Gradient({Stop(Rgb(0, 0, 255), 0), Stop(Rgb(255, 255, 255), 4096)}, {Opacity(100, 0), Opacity(0, 4096)},
                        C("Rdl "), 90, 150),
               [=](double x, double y) { return Mix(blue, white, std::min(1.0, std::hypot(x - 20, y - 10) / 15)); },
               [](double x, double y) { return 1 - std::min(1.0, std::hypot(x - 20, y - 10) / 15); }});
  return k;
}

struct FillWeighting {
  const char* name;
  double opacity;
  bool masked;
  TypeID mode;
};

TEST_F(LayerGroupTest, FillLayersMatchTheirFormulasAt8And16BitsWithMaskOpacityAndMode) {
  const FillWeighting weightings[] = {
      {"full", 100, false, C("Nrml")}, {"opacity 40", 40, false, C("Nrml")},
      {"masked, opacity 70, multiply", 70, true, C("Mltp")}};
  for (const FillCase& f : FillCases())
    for (int depth : {8, 16})
      for (const FillWeighting& wt : weightings) {
        const std::string what = std::string(f.name) + ", " + std::to_string(depth) + " bits, " + wt.name;
        AddDocument(Ramps(40, 20, depth));
        const Raster bg = active().state().layers[0].pixels->Clone();
        MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(kContent)},
                                  {C("Usng"), Value::Object(kContent, Args({{C("Type"), f.type},
                                                                            {C("Opct"), Value::UnitFloat(C("#Prc"), wt.opacity)},
                                                                            {C("Md  "), Mode(wt.mode)}}))}}));
        if (wt.masked) {  // the fill's own mask, painted as a selection loaded into it
          DocState s = active().state();
          Raster& m = Unshare(s.target_layer().mask);
          for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
              m.set(x, y, 0, y < 3 ? 0 : static_cast<uint32_t>(std::lround(Raster::MaxValue(depth) * x / 39.0)));
          active().Retarget(std::move(s));
        }
        const bool multiply = wt.mode == C("Mltp");
        ExpectImage(Flat(), [&](int x, int y) {
          const Color fc = f.color(x + 0.5, y + 0.5);
          const double a = f.alpha(x + 0.5, y + 0.5) * wt.opacity / 100 * MaskAt(1, x, y);
          Color out;
          for (int c = 0; c < 3; ++c) {
            const double b = Sample(bg, x, y, c), s = multiply ? fc.c[c] * b : fc.c[c];
            out.c[c] = b + a * (s - b);
          }
          return out;
        }, what, f.tolerance);
        docs().Close(active().id());
      }
}

// A new adjustment or fill layer is the only selected layer, whatever was selected
// beside the target: grouping right after it takes that layer alone.
TEST_F(LayerGroupTest, ANewAdjustmentOrFillLayerIsTheOnlySelectedLayer) {
  const struct {
    const char* what;
    std::function<void()> make;
    const char* name;
  } cases[] = {
      {"adjustment", [&] { Invert(); }, "Invert 1"},
      {"fill", [&] {
         MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(kContent)},
                                   {C("Usng"), Value::Object(kContent, Args({{C("Type"), Solid(Rgb(10, 20, 30))}}))}}));
       }, "Color Fill 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AddDocument(Ramps(8, 6, 8));
    PixelLayer("A", Color{{0.5, 0.5, 0.5}}, 1, 4);
    PixelLayer("B", Color{{0.2, 0.2, 0.2}}, 1, 4);
    Select("A", "addToSelection");
    ASSERT_FALSE(active().state().alsoSelected.empty());
    c.make();
    EXPECT_TRUE(active().state().alsoSelected.empty());
    GroupSelected({{C("Nm  "), Value::String("G")}});
    // Selecting A with B kept made A the target, so the new layer lies above A.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "A", c.name, "G", "B"}));
    EXPECT_EQ(Parents(), (std::vector<std::string>{"", "", "G", "", ""}));
    docs().Close(active().id());
  }
}

TEST_F(LayerGroupTest, FillLayersAreNamedPerKindSetChangesTheirContentAndRefusalsSayWhy) {
  AddDocument(Ramps(10, 6, 8));
  auto make = [&](Value type) {
    return Play(C("Mk  "), Args({{C("null"), Ref().Class(kContent)}, {C("Usng"), Value::Object(kContent, Args({{C("Type"), type}}))}}));
  };
  ASSERT_EQ(make(Solid(Rgb(0, 0, 0))), 0) << message_;
  ASSERT_EQ(make(Gradient({Stop(Rgb(0, 0, 0), 0), Stop(Rgb(255, 255, 255), 4096)}, {}, C("Lnr "), 0)), 0) << message_;
  ASSERT_EQ(make(Solid(Rgb(9, 9, 9))), 0) << message_;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "Color Fill 1", "Gradient Fill 1", "Color Fill 2"}));
  EXPECT_EQ(active().state().target, EditTarget::LayerMask);
  // A new colour; then, as a gradient, the same layer a gradient.
  MustPlay(C("setd"), Args({{C("null"), Ref().Ordinal(kContent, C("Trgt"))}, {C("T   "), Solid(Rgb(255, 0, 0))}}));
  EXPECT_EQ(Flat().at(4, 4, 0), 255u);
  EXPECT_EQ(Flat().at(4, 4, 1), 0u);
  MustPlay(C("setd"), Args({{C("null"), Ref().Ordinal(kContent, C("Trgt"))},
                            {C("T   "), Gradient({Stop(Rgb(0, 0, 0), 0), Stop(Rgb(0, 0, 255), 4096)}, {}, C("Lnr "), 0)}}));
  EXPECT_EQ(Flat().at(0, 2, 2), 13u);  // (0.5 / 10) of 255
  EXPECT_EQ(Flat().at(9, 2, 2), 242u);
  struct Refused {
    Value type;
    const char* message;
  };
  const Refused cases[] = {
      {Value::Object(StringIDToTypeID("patternLayer"), Descriptor()), "Make: Pattern Fill layers are not supported"},
      {Solid(Rgb(300, 0, 0)), "must lie between 0 and 255"},
      {Value::Object(kSolid, Descriptor()), "is missing: say the fill's colour"},
      {Solid(Value::Object(C("CMYC"), Descriptor())), "holds a colour without its component 'Cyn '"},
      {Gradient({Stop(Rgb(0, 0, 0), 5000)}, {}, C("Lnr "), 0), "must lie between 0 and 4096"},
      {Gradient({Stop(Rgb(0, 0, 0), 0)}, {}, C("Dmnd"), 0), "fill layers make linear and radial ones"},
  };
  for (const Refused& r : cases) {
    EXPECT_NE(make(r.type), 0) << r.message;
    EXPECT_NE(message_.find(r.message), std::string::npos) << message_;
  }
  EXPECT_EQ(Names().size(), 4u);
  // A filter on a fill layer changes its mask, never pixels it does not have.
  MustPlay(C("Invr"));
  EXPECT_EQ(active().state().layers.back().mask->at(2, 2, 0), 0u);
  EXPECT_EQ(active().state().layers.back().pixels, nullptr);
}

}  // namespace
}  // namespace tessela::hostapp::testing
