// History states, suspended stretches, snapshots and the state before a filter.
#include <gtest/gtest.h>

#include "tessela/hostapp/document.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {
namespace {

// Drives Document through commits, history selection, suspended stretches, snapshots and filter
// commits, then checks layer indexes, the order of a DocumentSet and generated names. Gray makes a
// document state of one flat value, Paint commits a new value under a name, and Value and Names
// read back what the history holds. Since a number stands for a whole picture, a state that lost
// or shared its pixels by mistake shows up as a wrong number.
DocState Gray(uint32_t value) {
  DocState s;
  s.width = 4, s.height = 3, s.mode = ColorMode::Grayscale, s.depth = 8;
  uint32_t fill[1] = {value};
  s.layers.push_back(MakeLayer(s, 1, "Background", true, fill));
  return s;
}

// One sample is enough because the tests fill the whole layer with a single value.
uint32_t Value(const DocState& s) { return s.layers[0].pixels->at(0, 0, 0); }

// A change the way commands make one: copy, unshare, write, commit.
void Paint(Document& doc, uint32_t value, const std::string& name) {
  DocState next = doc.state();
  // The copied state still shares its pixels with the document's history. Filling without Unshare
  // would repaint the earlier states too.
  Unshare(next.layers[0].pixels).Fill(value);
  doc.Commit(std::move(next), name);
}

std::vector<std::string> Names(const Document& doc) {
  std::vector<std::string> names;
  for (const auto& h : doc.history()) names.push_back(h.name);
  return names;
}

TEST(History, EachCommitIsAStateAndEarlierStatesKeepTheirPixels) {
  Document doc(1000, Gray(10), "Open");
  Paint(doc, 20, "Fill");
  Paint(doc, 30, "Levels");
  EXPECT_EQ(Names(doc), (std::vector<std::string>{"Open", "Fill", "Levels"}));
  // History positions count from 0, with the state given to the constructor first.
  EXPECT_EQ(doc.currentHistory(), 2);
  EXPECT_TRUE(doc.dirty());
  EXPECT_EQ(Value(doc.history()[0].state), 10u);  // copy on write left them alone
  EXPECT_EQ(Value(doc.history()[1].state), 20u);
  // Selecting only moves the current position; the later states stay until the next commit.
  doc.SelectHistoryState(0);
  EXPECT_EQ(Value(doc.state()), 10u);
  // A change after stepping back drops the states that came after.
  Paint(doc, 40, "Curves");
  EXPECT_EQ(Names(doc), (std::vector<std::string>{"Open", "Curves"}));
  // Two states are left, so position 5 is out of range and throws.
  EXPECT_THROW(doc.SelectHistoryState(5), HostFailure);
}

TEST(History, OldestStatesGoBeyondTheLimit) {
  Document doc(1000, Gray(0), "Open");
  doc.setHistoryLimit(3);
  for (uint32_t v = 1; v <= 5; ++v) Paint(doc, v, "Step " + std::to_string(v));
  // The opening state counts towards the limit like the others: six states were made, and Open,
  // Step 1 and Step 2 dropped out.
  EXPECT_EQ(Names(doc), (std::vector<std::string>{"Step 3", "Step 4", "Step 5"}));
  EXPECT_EQ(Value(doc.state()), 5u);
}

TEST(History, SuspendedStretchIsOneStateNamedByTheOutermost) {
  Document doc(1000, Gray(0), "Open");
  doc.BeginSuspend("Corvane Varnex");
  Paint(doc, 1, "Gaussian Blur");
  doc.BeginSuspend("Inner");
  Paint(doc, 2, "High Pass");
  // Closing the inner stretch adds no state, because the outer one is still open; the later Fade
  // joins the same state.
  doc.EndSuspend();
  Paint(doc, 3, "Fade");
  doc.EndSuspend();
  EXPECT_EQ(Names(doc), (std::vector<std::string>{"Open", "Corvane Varnex"}));
  EXPECT_EQ(Value(doc.state()), 3u);
  // The single state holds the result of the last commit in the stretch, not of the first.
  EXPECT_EQ(Value(doc.history()[1].state), 3u);
  // Outside the stretch commits are separate again.
  Paint(doc, 4, "Crop");
  EXPECT_EQ(Names(doc), (std::vector<std::string>{"Open", "Corvane Varnex", "Crop"}));
  // A stretch that changes nothing adds nothing.
  doc.BeginSuspend("Nothing");
  doc.EndSuspend();
  EXPECT_EQ(doc.history().size(), 3u);
}

TEST(History, SnapshotsRestoreAndStartTheHistoryAnew) {
  Document doc(1000, Gray(5), "Open");
  doc.AddSnapshot("Image", doc.state());
  Paint(doc, 6, "Image Size");
  doc.AddSnapshot("Preview", doc.state());
  Paint(doc, 7, "Effect");
  doc.SelectSnapshot("Image");
  EXPECT_EQ(Value(doc.state()), 5u);
  // With a snapshot selected no history state is current, which -1 stands for.
  EXPECT_EQ(doc.currentHistory(), -1);
  Paint(doc, 8, "Effect");
  // A commit made from a snapshot discards the whole earlier history, Open included, and becomes
  // its first state.
  EXPECT_EQ(Names(doc), (std::vector<std::string>{"Effect"}));
  doc.SelectSnapshot("Preview");
  // Snapshots are kept apart from the history, so Preview outlives the states dropped above.
  EXPECT_EQ(Value(doc.state()), 6u);
  EXPECT_THROW(doc.SelectSnapshot("Zoom"), HostFailure);
  EXPECT_TRUE(doc.DeleteSnapshot("Image"));
  EXPECT_FALSE(doc.DeleteSnapshot("Image"));
  // Preview still exists but does not have the numbered form, so numbering starts at 1.
  EXPECT_EQ(doc.NextSnapshotName(), "Snapshot 1");
  // Clearing the history on a snapshot leaves one state showing it.
  doc.ClearHistory();
  ASSERT_EQ(doc.history().size(), 1u);
  EXPECT_EQ(doc.history()[0].name, "Preview");
  EXPECT_EQ(Value(doc.history()[0].state), 6u);
}

TEST(History, ClearKeepsTheCurrentState) {
  Document doc(1000, Gray(1), "Open");
  Paint(doc, 2, "A");
  Paint(doc, 3, "B");
  // Steps back to A, so that clearing has to keep the selected state rather than the newest, B.
  doc.SelectHistoryState(1);
  doc.ClearHistory();
  EXPECT_EQ(Names(doc), (std::vector<std::string>{"A"}));
  EXPECT_EQ(doc.currentHistory(), 0);
  EXPECT_EQ(Value(doc.state()), 2u);
}

TEST(History, StateBeforeTheLastFilterLastsUntilTheNextChange) {
  Document doc(1000, Gray(10), "Open");
  DocState next = doc.state();
  Unshare(next.layers[0].pixels).Fill(99);
  doc.CommitFilter(std::move(next), "Gaussian Blur");
  // Stops the test here on null, since the next line dereferences the pointer.
  ASSERT_NE(doc.BeforeLastFilter(), nullptr);
  EXPECT_EQ(Value(*doc.BeforeLastFilter()), 10u);
  EXPECT_EQ(doc.LastFilterName(), "Gaussian Blur");
  Paint(doc, 50, "Fill");
  EXPECT_EQ(doc.BeforeLastFilter(), nullptr);
  // Stepping back in the history also ends it.
  next = doc.state();
  doc.CommitFilter(std::move(next), "High Pass");
  // The pixels did not change this time; committing as a filter is enough to set the earlier
  // state.
  ASSERT_NE(doc.BeforeLastFilter(), nullptr);
  doc.SelectHistoryState(0);
  EXPECT_EQ(doc.BeforeLastFilter(), nullptr);
}

TEST(Layers, IndexesCountFromTheBackgroundOrFromOne) {
  DocState s = Gray(0);
  s.layers.push_back(MakeLayer(s, 2, "Layer 1", false));
  s.layers.push_back(MakeLayer(s, 3, "Layer 2", false));
  // The background is left out of the count: three layers are in the list, two are counted.
  EXPECT_EQ(s.LayerCount(), 2);
  EXPECT_EQ(s.LayerIndexToPosition(0), 0);  // the background
  EXPECT_EQ(s.LayerIndexToPosition(2), 2);
  EXPECT_EQ(s.LayerIndexToPosition(3), -1);
  s.layers.erase(s.layers.begin());
  EXPECT_EQ(s.LayerCount(), 2);
  EXPECT_EQ(s.LayerIndexToPosition(0), -1);
  // Without a background, index 0 names nothing and indexes run one ahead of positions: position 0
  // is index 1, position 1 is index 2.
  EXPECT_EQ(s.LayerIndexToPosition(1), 0);
  EXPECT_EQ(s.PositionToLayerIndex(1), 2);
}

TEST(DocumentSet, FrontToBackOrderAndIdentifiers) {
  DocumentSet set;
  EXPECT_EQ(set.Active(), nullptr);
  Document& a = set.Add(std::make_unique<Document>(set.NewDocumentId(), Gray(1), "Open"));
  Document& b = set.Add(std::make_unique<Document>(set.NewDocumentId(), Gray(2), "Open"));
  EXPECT_NE(a.id(), b.id());
  EXPECT_EQ(set.Active(), &b);
  // Indexes count from 1 at the front, and a newly added document goes to the front, so a is now
  // second.
  EXPECT_EQ(set.IndexOf(a), 2);
  set.Activate(a.id());
  EXPECT_EQ(set.Active(), &a);
  EXPECT_EQ(set.FindByIndex(2), &b);
  // The identifier is copied first because the set owns the document and a must not be used once
  // it is closed.
  const uint32_t aid = a.id();
  set.Close(aid);
  EXPECT_EQ(set.Active(), &b);
  EXPECT_EQ(set.FindById(aid), nullptr);
}

TEST(Names, NextLayerChannelAndSnapshotNamesCountOn) {
  DocState s = Gray(0);
  s.layers.push_back(MakeLayer(s, 2, "Layer 3", false));
  AlphaChannel a;
  a.name = "Alpha 1";
  s.alphas.push_back(a);
  Document doc(1000, s, "Open");
  // The next number follows the highest one in use, not the number of layers: there are two
  // layers, but Layer 3 leads to Layer 4.
  EXPECT_EQ(doc.NextLayerName(), "Layer 4");
  EXPECT_EQ(doc.NextChannelName(), "Alpha 2");
  EXPECT_GT(doc.NewId(), 2u);  // identifiers in the state are never handed out again
}

}  // namespace
}  // namespace tessela::hostapp
