// Containers of the action data model: growth, empty slots and ownership.
#include <gtest/gtest.h>

#include "tessela/protocol/action_data.h"

namespace {

using namespace tessela::protocol;

// Counts its own deletions, so ownership mistakes show.
struct Tracked {
  explicit Tracked(int* deletions) : deletions(deletions) {}
  // The count goes through the caller's pointer, so the int must outlive each Tracked built on it.
  // The tests declare it before the containers for that reason.
  ~Tracked() { ++*deletions; }
  int* deletions;
};

TEST(ActionData, ArrayGetsNothingOutsideItsElements) {
  Array<int> empty;
  EXPECT_EQ(empty.Get(-1), nullptr);
  EXPECT_EQ(empty.Get(0), nullptr);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.LastIndex(), -1);

  int a = 1, b = 2;
  Array<int> two;
  two.Append(&a);
  two.Append(&b);
  EXPECT_EQ(two.Get(-1), nullptr);
  EXPECT_EQ(two.Get(two.Count()), nullptr);
  EXPECT_EQ(two.Get(1), &b);
  // Slots beyond the last index exist (capacity 3) but are not elements.
  EXPECT_EQ(two.capacity(), 3);
  EXPECT_EQ(two.Get(2), nullptr);
}

TEST(ActionData, ArrayGrowsInStepsOfThree) {
  Array<int> array;
  int v = 0;
  // Capacity after each append. An append that finds the array full makes room for its index plus
  // 3: the fourth goes to index 3 and gives 6, the seventh to index 6 and gives 9.
  const int32_t expected[] = {3, 3, 3, 6, 6, 6, 9, 9, 9, 12};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(array.Append(&v), i);
    EXPECT_EQ(array.capacity(), expected[i]) << "after " << i + 1 << " appends";
  }
  EXPECT_EQ(array.Count(), 10);
}

TEST(ActionData, SetAtBeyondTheEndLeavesEmptySlots) {
  Array<int> array;
  int v = 7;
  array.SetAt(&v, 10);
  // Growth counts from the index asked for and is not rounded to a multiple of three: 10 + 3 = 13.
  // Count is the last index plus one, so the ten empty slots are included in it.
  EXPECT_EQ(array.capacity(), 13);
  EXPECT_EQ(array.LastIndex(), 10);
  EXPECT_EQ(array.Count(), 11);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(array.Get(i), nullptr) << i;
  EXPECT_EQ(array.Get(10), &v);
  // Within the capacity, SetAt neither grows nor moves the last index back.
  array.SetAt(&v, 2);
  EXPECT_EQ(array.capacity(), 13);
  EXPECT_EQ(array.LastIndex(), 10);
  EXPECT_THROW(array.SetAt(&v, -1), std::out_of_range);
}

TEST(ActionData, InsertAtMovesLaterElementsUp) {
  int v[4] = {0, 1, 2, 3};
  Array<int> array;
  array.Append(&v[0]);
  array.Append(&v[1]);
  array.Append(&v[2]);
  // The order v0, v1, v2 becomes v0, v3, v1, v2. Growth has to keep the old pointers as well as
  // open the gap at index 1.
  array.InsertAt(&v[3], 1);  // full at capacity 3: grows to 6
  EXPECT_EQ(array.capacity(), 6);
  ASSERT_EQ(array.Count(), 4);
  EXPECT_EQ(array[0], &v[0]);
  EXPECT_EQ(array[1], &v[3]);
  EXPECT_EQ(array[2], &v[1]);
  EXPECT_EQ(array[3], &v[2]);
}

TEST(ActionData, ClearEmptiesAndOptionallyFreesAndDeletes) {
  int deletions = 0;
  {
    Array<Tracked> array;
    array.Append(new Tracked(&deletions));
    array.Append(nullptr);  // empty slots are skipped
    array.Append(new Tracked(&deletions));
    // The first flag frees the storage, the second deletes the elements. Here the two objects go
    // and the capacity of 3 stays for reuse.
    array.Clear(false, true);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.capacity(), 3);
    array.Append(new Tracked(&deletions));
    // Clear(true, false) forgets the pointer without deleting the object, so it is saved first and
    // deleted by hand. That delete is the third one counted below.
    Tracked* kept = array[0];
    array.Clear(true, false);
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(array.Get(0), nullptr);
    EXPECT_EQ(deletions, 2);
    delete kept;
  }
  EXPECT_EQ(deletions, 3);
}

TEST(ActionData, PtrArrayOwnsItsElementsUntilToldOtherwise) {
  int deletions = 0;
  {
    PtrArray<Tracked> owning;
    EXPECT_TRUE(owning.owns());
    owning.Append(new Tracked(&deletions));
    // Slots 1 to 4 stay empty, so the destructor has to get past null slots to reach the second
    // object.
    owning.SetAt(new Tracked(&deletions), 5);
  }
  EXPECT_EQ(deletions, 2);

  deletions = 0;
  Tracked* handedOver = new Tracked(&deletions);
  {
    PtrArray<Tracked> lending;
    lending.Append(handedOver);
    // Ownership must be given up before the scope ends. Otherwise the destructor would delete the
    // object and the delete further down would do it a second time.
    lending.setOwns(false);
  }
  EXPECT_EQ(deletions, 0);
  delete handedOver;

  // A plain Array never deletes its elements.
  deletions = 0;
  Tracked* element = new Tracked(&deletions);
  { Array<Tracked> plain; plain.Append(element); }
  EXPECT_EQ(deletions, 0);
  delete element;
}

TEST(ActionData, StackIsLastInFirstOutAndFreesOnlyItsNodes) {
  int deletions = 0;
  // These are local objects, which nobody may delete. Their own destructors run after the final
  // check, so a count above zero there could only come from the stack.
  Tracked a(&deletions), b(&deletions), c(&deletions);
  {
    Stack<Tracked> stack;
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), nullptr);
    stack.Push(&a);
    stack.Push(&b);
    stack.Push(&c);
    EXPECT_EQ(stack.Top(), &c);
    EXPECT_EQ(stack.Pop(), &c);
    EXPECT_EQ(stack.Pop(), &b);
    stack.Push(&c);
    // Destroyed with two values on it: the values are not its to delete.
  }
  EXPECT_EQ(deletions, 0);
}

TEST(ActionData, TypeCodesMapBothWays) {
  // The loops rely on the kinds, and likewise the forms, being consecutive numbers.
  for (int32_t kind = kItemalis; kind <= kItemVlLs; ++kind) {
    ASSERT_NE(ItemTypeCode(kind), nullptr);
    EXPECT_EQ(ItemKindForCode(ItemTypeCode(kind)), kind);
    auto item = MakeItem(kind);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, kind);
    EXPECT_EQ(item->key, "");
  }
  for (int32_t form = kRefClss; form <= kRefrele; ++form) {
    EXPECT_EQ(RefFormForCode(RefFormCode(form)), form);
    auto ref = MakeRef(form);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->form, form);
  }
  // Codes match exactly, with case and padding: "obj" lacks the trailing blank of 'obj ', and
  // "objc" differs from 'Objc' in its first letter.
  for (const char* other : {"GlbO", "GlbC", "tdta", "obj", "objc", "Idnt", ""}) {
    EXPECT_EQ(ItemKindForCode(other), -1) << other;
    EXPECT_EQ(RefFormForCode(other), -1) << other;
  }
  EXPECT_EQ(MakeItem(11), nullptr);
  EXPECT_EQ(MakeRef(-1), nullptr);
}

}  // namespace
