/*
 * Exercises the containers and the singleton base through growth, removal, ordering and misuse.
 * Tests of misuse put a LogCapture on the stack before the bad calls, then compare each captured
 * error line with the expression, source name and number expected from the assertion, in the order
 * the calls were made. Those numbers must be changed here whenever the ones reported by the
 * containers change. Some tests also pass a container one of its own elements while it has to move
 * them, and the hash is replayed against a plain vector as a model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Array.h"
#include "Common/Hash.h"
#include "Common/Link.h"
#include "Support/LogCapture.h"
#include "Common/Queue.h"
#include "Common/Singleton.h"
#include "Common/Stack.h"

using namespace Qarno;
using QarnoTest::IsAssertReport;
using QarnoTest::LogCapture;

TEST(Array, GrowsBy16ThenDoubles) {
  Array<int> a;
  EXPECT_EQ(a.Capacity(), 0u);
  EXPECT_EQ(a.Append(0), 0u);
  EXPECT_EQ(a.Capacity(), 16u);
  for (int i = 1; i < 16; ++i) a.Append(i);
  EXPECT_EQ(a.Capacity(), 16u);
  EXPECT_EQ(a.Append(16), 16u);  // the 17th
  EXPECT_EQ(a.Capacity(), 32u);
  // Brings the length from 17 to 33, so the 33rd element overflows 32 slots and doubles them to
  // 64.
  for (int i = 17; i < 33; ++i) a.Append(i);
  EXPECT_EQ(a.Capacity(), 64u);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(a[i], i);
  // An explicit Grow adds to the capacity instead of doubling it: 64 + 3 = 67, then the default
  // step of 16 gives 83. The length stays at 33.
  a.Grow(3);
  EXPECT_EQ(a.Capacity(), 67u);
  a.Grow();
  EXPECT_EQ(a.Capacity(), 83u);
  EXPECT_EQ(a.Length(), 33u);
}

TEST(Array, RemoveCopyAndOwnElements) {
  Array<String> a;
  for (const wchar_t* t : {L"a", L"b", L"c", L"b"}) a.Append(String(t));
  // Remove drops just the first equal element: a b c b becomes a c b. RemoveAt(0) then leaves c b,
  // where index 2 equals the length and is refused.
  EXPECT_TRUE(a.Remove(String(L"b")));
  EXPECT_FALSE(a.Remove(String(L"z")));
  EXPECT_TRUE(a.RemoveAt(0));
  EXPECT_FALSE(a.RemoveAt(2));
  ASSERT_EQ(a.Length(), 2u);
  EXPECT_TRUE(a[0] == L"c" && a[1] == L"b");
  EXPECT_TRUE(a.First() == L"c" && a.Last() == L"b");

  Array<String> copy(a);
  // The copy must own its elements, otherwise this write would show up in the source array too.
  copy[0] = L"changed";
  EXPECT_TRUE(a[0] == L"c");
  a = copy;
  EXPECT_TRUE(a[0] == L"changed" && a.Length() == 2);

  // Appending one of its own elements while the block grows.
  Array<String> self;
  self.Append(String(L"first"));
  // Fills all 16 slots, so the next Append must grow while its argument still refers into the old
  // block. The value has to be taken before that block is given up.
  for (int i = 1; i < 16; ++i) self.Append(String(L"x"));
  self.Append(self[0]);
  EXPECT_TRUE(self[16] == L"first");

  // Inserting at the front, the middle and the end, also one of its own.
  Array<String> in;
  EXPECT_TRUE(in.InsertAt(0, String(L"c")));
  EXPECT_TRUE(in.InsertAt(0, String(L"a")));
  EXPECT_TRUE(in.InsertAt(1, String(L"b")));
  EXPECT_TRUE(in.InsertAt(3, String(L"d")));
  // With four elements, 4 is the last position that can be inserted at, so 5 is refused.
  EXPECT_FALSE(in.InsertAt(5, String(L"z")));
  // The reference points at "d" in slot 3. Shifting the elements up first would leave "c" in that
  // slot, so the value must be saved before the shift.
  EXPECT_TRUE(in.InsertAt(0, in[3]));
  ASSERT_EQ(in.Length(), 5u);
  EXPECT_TRUE(in[0] == L"d" && in[1] == L"a" && in[2] == L"b" && in[3] == L"c" && in[4] == L"d");
}

TEST(Array, BadAccessIsReportedAndStaysInside) {
  Array<int> a;
  a.Append(5);
  // Selects the const operator[], which has an assertion of its own: its report carries 100, that
  // of the writable one 102.
  const Array<int>& constant = a;
  LogCapture log;
  a[1] = 99;  // goes to the scratch element, not past the block
  // The bad read yields 0 even though 99 was just written out of range, so a stray write does not
  // leak into later bad reads.
  EXPECT_EQ(constant[7], 0);
  EXPECT_EQ(a.Length(), 1u);
  EXPECT_EQ(a[0], 5);
  Array<int> empty;
  empty.First();
  empty.Last();
  EXPECT_TRUE(log.trace.lines.empty());
  ASSERT_EQ(log.error.lines.size(), 4u);
  EXPECT_TRUE(IsAssertReport(log.error.lines[0], L"IsIndexValid( index )", L"Common/Array", 102));
  EXPECT_TRUE(IsAssertReport(log.error.lines[1], L"IsIndexValid( index )", L"Common/Array", 100));
  EXPECT_TRUE(IsAssertReport(log.error.lines[2], L"mLength > 0", L"Common/Array", 107));
  EXPECT_TRUE(IsAssertReport(log.error.lines[3], L"mLength > 0", L"Common/Array", 112));
}

namespace {
// The list threads through the pointers in the element itself, so an Item can be in one list at a
// time and must outlive its stay there.
struct Item {
  int mValue;
  Item* mPrev = nullptr;
  Item* mNext = nullptr;
};
// Walks the list forwards through mNext and backwards through mPrev, building the same digits both
// ways. If the two directions disagree, both strings are returned around "!=", so the failed
// comparison shows which links are broken. Values must be 0 to 9 to give one digit each.
std::string Order(const Link<Item>& list) {
  std::string s;
  for (Item* i = list.GetHead(); i != nullptr; i = i->mNext) s += char('0' + i->mValue);
  std::string back;
  for (Item* i = list.GetTail(); i != nullptr; i = i->mPrev) back.insert(back.begin(), char('0' + i->mValue));
  return s == back ? s : s + "!=" + back;
}
}  // namespace

TEST(Link, InsertAndRemoveKeepBothDirections) {
  Item n[4] = {{1}, {2}, {3}, {4}};
  Link<Item> list;
  list.Append(&n[0]);
  list.Append(&n[2]);
  list.InsertAfter(&n[1], &n[0]);
  list.InsertAfter(&n[3], &n[2]);  // after the tail: the new tail
  EXPECT_EQ(Order(list), "1234");
  EXPECT_EQ(list.Length(), 4u);
  // Takes out the head, then the tail, then the node that has become the head, so both ends of the
  // list have to be updated.
  list.Remove(&n[0]);
  list.Remove(&n[3]);
  list.Remove(&n[1]);
  EXPECT_EQ(Order(list), "3");
  // A removed node must have its own links cleared, not just be bypassed by its neighbours.
  EXPECT_TRUE(n[1].mPrev == nullptr && n[1].mNext == nullptr);
  list.Remove(&n[2]);
  EXPECT_EQ(list.GetHead(), nullptr);
  EXPECT_EQ(list.GetTail(), nullptr);
  EXPECT_EQ(list.Length(), 0u);

  LogCapture log;
  list.Append(nullptr);
  list.Remove(nullptr);
  ASSERT_EQ(log.error.lines.size(), 2u);
  EXPECT_TRUE(IsAssertReport(log.error.lines[0], L"node != _null", L"Common/Link", 173));
  EXPECT_TRUE(IsAssertReport(log.error.lines[1], L"node != _null", L"Common/Link", 203));
  EXPECT_EQ(list.Length(), 0u);
}

TEST(Hash, KeysAreExactAndHashedCaseInsensitively) {
  Hash<String, int> table;
  EXPECT_EQ(table.GetDivisor(), 397u);
  EXPECT_FALSE(table.Find(String(L"abc")).IsValid());  // no buckets yet
  // Both keys fall into the same bucket because the hash ignores case, so the lookup must tell
  // them apart by an exact comparison.
  table.Insert(String(L"ABC"), 1);
  table.Insert(String(L"abc"), 2);
  EXPECT_EQ(table.Find(String(L"abc")).Value(), 2);
  EXPECT_EQ(table.Find(String(L"ABC")).Value(), 1);
  EXPECT_FALSE(table.Find(String(L"Abc")).IsValid());
  EXPECT_FALSE(table.Remove(String(L"aBC")));

  table.Insert(String(L"abc"), 3);  // a duplicate is kept
  // Among equal keys the oldest answers: 2 is found until it is removed, then 3 comes into view.
  // With "ABC" that leaves two entries.
  EXPECT_EQ(table.Find(String(L"abc")).Value(), 2);
  EXPECT_TRUE(table.Remove(String(L"abc")));
  EXPECT_EQ(table.Find(String(L"abc")).Value(), 3);
  EXPECT_EQ(table.Length(), 2u);
}

TEST(Hash, IterationFollowsInsertionOrderAndSurvivesRemoval) {
  Hash<String, int> table(7);  // few buckets: chains of several hashes
  for (int i = 0; i < 40; ++i) table.Insert(String(std::to_wstring(i).c_str()), i);
  int expected = 0;
  for (auto it = table.GetHead(); it.IsValid(); ++it) {
    // Counts all 40 values, including the even ones removed during the walk, so a skipped or
    // repeated node shows up at once.
    EXPECT_EQ(it.Value(), expected++);
    // The iterator must still be able to step on after its node has been removed, since ++it runs
    // afterwards.
    if (it.Value() % 2 == 0) table.Remove(it.Key());  // removing the node at hand
  }
  EXPECT_EQ(expected, 40);
  EXPECT_EQ(table.Length(), 20u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(table.Find(String(std::to_wstring(i).c_str())).IsValid(), i % 2 == 1);
  table.Clear();
  EXPECT_EQ(table.Length(), 0u);
  EXPECT_FALSE(table.GetHead().IsValid());
  // Clear must leave a table that can be filled again.
  table.Insert(String(L"again"), 1);
  EXPECT_TRUE(table.Find(String(L"again")).IsValid());
}

// Long buckets, as a game's resources fill 397 of them: a random run of
// inserts (duplicates and keys that differ only in case, which share a
// hash), finds and removals against a plain list in insertion order, where
// the first inserted equal key is the one found and removed.
TEST(Hash, LongBucketsAnswerAsAListInInsertionOrderWould) {
  // A divisor of 1 puts all keys into one bucket, 3 gives long mixed chains, and 397 is the
  // default.
  for (_dword divisor : {1u, 3u, 397u}) {
    Hash<String, int> table(divisor);
    std::vector<std::pair<std::wstring, int>> model;
    // The fixed seed makes each run, and each divisor, see the same sequence of operations.
    unsigned seed = 7;
    // A linear congruential generator whose unsigned overflow is intended. Dividing by 65536 uses
    // the upper bits, because the low bits of such a generator repeat after short periods.
    auto next = [&seed](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536 % n; };
    // Maps 600 numbers to 300 pairs that differ only in case: 4 gives "kEY2" and 5 gives "Key2".
    auto keyOf = [&](unsigned k) { return (k % 2 ? L"Key" : L"kEY") + std::to_wstring(k / 2); };
    for (int step = 0; step < 6000; step++) {
      std::wstring key = keyOf(next(600));
      auto first = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
      // Two of the three outcomes insert, so entries pile up and duplicates become common.
      switch (next(3)) {
        case 0:
        case 1:
          table.Insert(String(key.c_str()), step);
          model.emplace_back(key, step);
          break;
        case 2:
          EXPECT_EQ(table.Remove(StringPtr(key.c_str())), first != model.end()) << key;
          if (first != model.end()) model.erase(first);
          break;
      }
      // Searches the model again, because the insertion or erasure above may have invalidated the
      // earlier iterator.
      first = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
      Hash<String, int>::Iterator found = table.Find(StringPtr(key.c_str()));
      ASSERT_EQ(found.IsValid(), first != model.end()) << divisor << " " << key;
      if (found.IsValid()) {
        EXPECT_EQ(found.Value(), first->second) << divisor << " " << key;
      }
    }
    ASSERT_EQ(table.Length(), model.size());
    size_t i = 0;
    for (auto it = table.GetHead(); it.IsValid(); ++it, ++i) {
      EXPECT_EQ(std::wstring(it.Key().GetData()), model[i].first);
      EXPECT_EQ(it.Value(), model[i].second);
    }
  }
}

TEST(Hash, ZeroDivisorIsReported) {
  LogCapture log;
  Hash<String, int> table(0);
  ASSERT_EQ(log.error.lines.size(), 1u);
  EXPECT_TRUE(IsAssertReport(log.error.lines[0], L"divisor > 0", L"Common/Hash", 41));
  table.Insert(String(L"x"), 1);  // still usable
  EXPECT_EQ(table.Find(String(L"x")).Value(), 1);
}

TEST(Queue, WrapsGrowsAndKeepsOrder) {
  Queue<String> q;
  // Move the ring's front forward so that the elements wrap.
  for (int i = 0; i < 10; ++i) q.Push(String(L"-"));
  for (int i = 0; i < 10; ++i) q.Pop();
  for (int i = 0; i < 16; ++i) q.Push(String(std::to_wstring(i).c_str()));
  EXPECT_EQ(q.Capacity(), 16u);
  // Growing a wrapped ring must lay the elements out again from the front, or the order checked
  // below would break.
  q.Push(String(L"16"));  // the 17th
  EXPECT_EQ(q.Capacity(), 32u);
  q.Push(q.Front());  // an element of its own
  ASSERT_EQ(q.Length(), 18u);
  // The values 0 to 16 must come out in order, leaving the copy of the front element that was
  // pushed last.
  for (int i = 0; i < 17; ++i, q.Pop()) EXPECT_TRUE(q.Front() == std::to_wstring(i).c_str()) << i;
  EXPECT_TRUE(q.Front() == L"0");
  q.Pop();
  EXPECT_EQ(q.Length(), 0u);

  LogCapture log;
  // Front on an empty queue is reported while Pop is not, hence the single error line below.
  EXPECT_TRUE(q.Front() == L"");
  q.Pop();  // nothing to drop
  EXPECT_EQ(q.Length(), 0u);
  ASSERT_EQ(log.error.lines.size(), 1u);
  EXPECT_TRUE(IsAssertReport(log.error.lines[0], L"IsIndexValid( mFront )", L"Common/Queue", 117));
}

TEST(Queue, IndexValidityFollowsTheRing) {
  Queue<int> q;
  q.Grow(4);  // 5 slots
  for (int i = 0; i < 4; ++i) q.Push(i);
  q.Pop();
  q.Pop();
  q.Push(4);
  q.Push(5);  // front 2, back 1: wrapped
  // The index is a slot in the ring, not a distance from the front. Slots 2, 3, 4 and 0 hold the
  // values 2, 3, 4 and 5, so slot 1 is free and 5 lies beyond the ring.
  struct Case {
    _dword index;
    bool valid;
  } cases[] = {{0, true}, {1, false}, {2, true}, {4, true}, {5, false}};
  for (const Case& c : cases) EXPECT_EQ(q.IsIndexValid(c.index), c.valid) << c.index;
  for (int i = 2; i < 6; ++i, q.Pop()) EXPECT_EQ(q.Front(), i);
}

TEST(Stack, PushPopTopAndChecks) {
  Stack<int> s;
  for (int i = 0; i < 20; ++i) s.Push(i);
  EXPECT_EQ(s.Top(), 19);
  s.Pop();
  EXPECT_EQ(s.Top(), 18);
  EXPECT_EQ(s[3], 3);
  EXPECT_EQ(s.Length(), 19u);
  while (s.Length() > 0) s.Pop();
  // Pops an already empty stack before the capture starts, so the three lines counted below come
  // from the accesses alone.
  s.Pop();

  LogCapture log;
  const Stack<int>& constant = s;
  s.Top();
  // The const overload of Top reports a number of its own, 105 instead of 107.
  constant.Top();
  s[0];
  ASSERT_EQ(log.error.lines.size(), 3u);
  EXPECT_TRUE(IsAssertReport(log.error.lines[0], L"mLength > 0", L"Common/Stack", 107));
  EXPECT_TRUE(IsAssertReport(log.error.lines[1], L"mLength > 0", L"Common/Stack", 105));
  EXPECT_TRUE(IsAssertReport(log.error.lines[2], L"IsIndexValid( index )", L"Common/Stack", 97));
}

namespace {
// Passing itself as the template argument gives this type an instance pointer that other
// singletons do not share.
struct Settings : Singleton<Settings> {
  int mValue = 0;
};
}  // namespace

TEST(Singleton, SecondInstanceIsReportedAndTakesOver) {
  EXPECT_EQ(Settings::GetSingleton(), nullptr);
  {
    Settings first;
    EXPECT_EQ(Settings::GetSingleton(), &first);
    LogCapture log;
    {
      // The second instance is reported but still replaces the first as the registered one.
      Settings second;
      EXPECT_EQ(Settings::GetSingleton(), &second);
      ASSERT_EQ(log.error.lines.size(), 1u);
      EXPECT_TRUE(IsAssertReport(log.error.lines[0], L"sSingleton == _null", L"Common/Singleton", 32));
      EXPECT_TRUE(log.trace.lines.empty());
    }
  }
  // Checked only after both instances are gone; what is registered between the two destructions is
  // left open.
  EXPECT_EQ(Settings::GetSingleton(), nullptr);
}
