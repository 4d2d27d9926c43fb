/*
 * Checks Variable, a tree of named values in which structures hold members and arrays hold
 * elements, a count and, for structures, a template. Most tests start from the tree that Build
 * makes and reach into it with paths such as items[0].id. Failed lookups and additions return a
 * reference whose IsNull is true, so the tests check that instead of a pointer. Later tests cover
 * conversions between value types, deep copies and assignments whose source lies inside the
 * target.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/LogCapture.h"
#include "Common/Variable.h"

using namespace Qarno;

namespace {
std::wstring Text(StringPtr s) { return std::wstring(s.GetData()); }

// s { a: i32 7, text: "hello", list: [3 x i32], items: [2 x { id }] }
void Build(Variable& root) {
  // The root needs its structure type before members are added. The items array gets its two
  // elements before items.id, so the last call has to reach elements that already exist.
  root.Reset(L"root", Variable::_TYPE_STRUCTURE);
  root.AddMember(L"a", Variable::_TYPE_INT32).GetValue().mInt32 = 7;
  root.AddMember(L"text", Variable::_TYPE_STRING).SetString(L"hello");
  Variable& list = root.AddMember(L"list", Variable::_TYPE_ARRAY | Variable::_TYPE_INT32);
  list.AddElements(3);
  for (int i = 0; i < 3; i++) list.GetElement(i).GetValue().mInt32 = 10 + i;
  Variable& items = root.AddMember(L"items", Variable::_TYPE_ARRAY | Variable::_TYPE_STRUCTURE);
  items.AddElements(2);
  root.AddMember(L"items.id", Variable::_TYPE_INT32);
}
}  // namespace

TEST(Variable, PathsFindMembersElementsAndCounts) {
  Variable root;
  Build(root);
  EXPECT_EQ(&root.FindByPath(L""), &root);
  EXPECT_EQ(root.FindByPath(L"a").GetInt(), 7);
  EXPECT_TRUE(root.FindByPath(L"A").IsNull());  // names are case-sensitive
  EXPECT_EQ(root.FindByPath(L"list[2]").GetInt(), 12);
  EXPECT_TRUE(root.FindByPath(L"list[3]").IsNull());
  // The # path gives the array's own count variable, not a copy, so both lookups return the same
  // address.
  Variable& count = root.FindByPath(L"list#");
  EXPECT_EQ(count.GetType(), (_dword) Variable::_TYPE_UINT32);
  EXPECT_EQ(count.GetInt(), 3);
  Variable& list = root.FindByPath(L"list");
  EXPECT_EQ(&list.FindByPath(L"#"), &count);
  EXPECT_EQ(list.GetElement(1).GetName(), String(L"[1]"));
  EXPECT_TRUE(list.GetElement(-1).IsNull());
  EXPECT_TRUE(list.GetElement(3).IsNull());
  EXPECT_TRUE(root.FindByPath(L"nothing.at.all").IsNull());
  // A path of 2000 characters gives a null variable from lookup and creation alike.
  std::wstring huge(2000, L'x');
  EXPECT_TRUE(root.FindByPath(huge.c_str()).IsNull());
  EXPECT_TRUE(root.AddMember(huge.c_str(), Variable::_TYPE_INT32).IsNull());
}

TEST(Variable, MembersOfArraysOfStructures) {
  Variable root;
  Build(root);
  Variable& items = root.FindByPath(L"items");
  // The member went to the template and to both existing elements.
  EXPECT_FALSE(items.GetTemplate()->FindByPath(L"id").IsNull());
  EXPECT_FALSE(root.FindByPath(L"items[0].id").IsNull());
  EXPECT_FALSE(root.FindByPath(L"items[1].id").IsNull());
  // The new element takes id from the template, and the count member rises with it.
  items.AddElements(1);
  EXPECT_EQ(items.GetElement(2).GetName(), String(L"[2]"));
  EXPECT_FALSE(root.FindByPath(L"items[2].id").IsNull());
  EXPECT_EQ(root.FindByPath(L"items#").GetInt(), 3);

  Variable empty(L"s", Variable::_TYPE_STRUCTURE);
  // Missing parents x and x.y are created as structures on the way. Asking again with another type
  // returns the variable that is already there.
  Variable& z = empty.AddMember(L"x.y.z", Variable::_TYPE_DOUBLE);
  EXPECT_FALSE(z.IsNull());
  EXPECT_TRUE(empty.FindByPath(L"x").IsStructure());
  EXPECT_TRUE(empty.FindByPath(L"x.y").IsStructure());
  EXPECT_EQ(&empty.FindByPath(L"x.y.z"), &z);
  EXPECT_EQ(&empty.AddMember(L"x.y.z", Variable::_TYPE_INT8), &z);  // found, not made again

  // Nothing is made below a scalar, and the shared null variable stays empty.
  EXPECT_TRUE(root.AddMember(L"a.b", Variable::_TYPE_INT32).IsNull());
  EXPECT_TRUE(Variable::sNull.AddMember(L"q", Variable::_TYPE_INT32).IsNull());
  EXPECT_EQ(Variable::sNull.GetChildCount(), 0u);
  Variable scalar(L"n", Variable::_TYPE_INT32);
  scalar.AddElements(3);
  EXPECT_EQ(scalar.GetChildCount(), 0u);
}

TEST(Variable, ScalarGetters) {
  // Fractions are dropped toward zero. Floating values are reduced to 32 bits even for the 64-bit
  // getters: 5000000000 - 4294967296 = 705032704, and -2 becomes 0xFFFFFFFE when read as unsigned.
  struct {
    _dword type;
    double value;
    int asInt;
    long long asInt64;
    _qword asUInt64;
  } cases[] = {
      {Variable::_TYPE_DOUBLE, 2.9, 2, 2, 2},
      {Variable::_TYPE_DOUBLE, -2.9, -2, -2, 0xFFFFFFFEull},
      {Variable::_TYPE_FLOAT, 5e9, 705032704, 705032704, 705032704},
  };
  for (auto& c : cases) {
    Variable v(L"v", c.type);
    if (c.type == Variable::_TYPE_DOUBLE)
      v.GetValue().mDouble = c.value;
    else
      v.GetValue().mFloat = (float) c.value;
    EXPECT_EQ(v.GetInt(), c.asInt) << c.value;
    EXPECT_EQ(v.GetInt64(), c.asInt64) << c.value;
    EXPECT_EQ(v.GetUInt64(), c.asUInt64) << c.value;
  }
  Variable i(L"i", Variable::_TYPE_INT64);
  i.GetValue().mInt64 = -5;
  EXPECT_EQ(i.GetInt(), -5);
  EXPECT_EQ(i.GetDouble(), -5.0);
  EXPECT_EQ(i.GetInt64(), -5);
  Variable s(L"s", Variable::_TYPE_STRING);
  // Text is not parsed as a number, so 12 reads as 0. An empty text is stored as a null pointer,
  // not as an allocated terminator.
  s.SetString(L"12");
  EXPECT_EQ(s.GetInt(), 0);
  EXPECT_EQ(Text(s.GetString()), L"12");
  s.SetString(L"");
  EXPECT_EQ(s.GetValue().mText, nullptr);

  Variable n(L"n", Variable::_TYPE_INT32);
  n.SetString(L"ignored");
  EXPECT_EQ(Text(n.GetString()), L"");
  EXPECT_EQ(n.GetValue().mText, nullptr);
  Variable bytes(L"b", Variable::_TYPE_ANSISTRING);
  // The explicit length keeps the zero byte inside; measuring to the terminator would give 1.
  bytes.SetAnsiString("a\0b", 3);
  EXPECT_EQ(bytes.GetAnsiLength(), 3u);
  EXPECT_EQ(memcmp(bytes.GetAnsiString(), "a\0b", 3), 0);
}

TEST(Variable, DeepCopiesAreIndependent) {
  Variable root;
  Build(root);
  // Each change is made to the copy and then looked for in the root. The last check shows that the
  // two texts have separate storage.
  Variable copy(root);
  copy.FindByPath(L"a").GetValue().mInt32 = 99;
  copy.FindByPath(L"text").SetString(L"changed");
  copy.FindByPath(L"list").AddElements(1);
  EXPECT_EQ(root.FindByPath(L"a").GetInt(), 7);
  EXPECT_EQ(Text(root.FindByPath(L"text").GetString()), L"hello");
  EXPECT_EQ(root.FindByPath(L"list#").GetInt(), 3);
  EXPECT_EQ(copy.FindByPath(L"list#").GetInt(), 4);
  EXPECT_NE(copy.FindByPath(L"text").GetValue().mText, root.FindByPath(L"text").GetValue().mText);
}

TEST(Variable, AssignmentFromItselfOrItsOwnDescendant) {
  Variable root;
  Build(root);
  root = root;
  EXPECT_EQ(root.FindByPath(L"list[1]").GetInt(), 11);
  EXPECT_EQ(Text(root.FindByPath(L"text").GetString()), L"hello");

  // The source is freed by the assignment's Clear unless copied first.
  Variable& items = root.FindByPath(L"items");
  // From here root is the former member, so paths start at the array itself: # and [1].id have no
  // name before them. The reference items belongs to the old tree and must not be used again.
  root = items;
  EXPECT_EQ(root.GetName(), String(L"items"));
  EXPECT_TRUE(root.IsArray());
  EXPECT_EQ(root.FindByPath(L"#").GetInt(), 2);
  EXPECT_FALSE(root.FindByPath(L"[1].id").IsNull());
  root = root.GetElement(0);
  EXPECT_EQ(root.GetName(), String(L"[0]"));
  EXPECT_FALSE(root.FindByPath(L"id").IsNull());

  Variable text(L"t", Variable::_TYPE_STRING);
  text.SetString(L"self");
  text = text;
  EXPECT_EQ(Text(text.GetString()), L"self");
}

TEST(Variable, ClearAndReset) {
  Variable root;
  Build(root);
  root.Clear();
  EXPECT_EQ(root.GetType(), 0u);
  EXPECT_EQ(root.GetChildCount(), 0u);
  EXPECT_EQ(root.GetName().Length(), 0u);
  // An array of structures has its template and count member right after Reset, before the first
  // element is added.
  root.Reset(L"arr", Variable::_TYPE_ARRAY | Variable::_TYPE_STRUCTURE);
  EXPECT_NE(root.GetTemplate(), nullptr);
  EXPECT_NE(root.GetCountMember(), nullptr);
  EXPECT_EQ(Variable::sNone.GetType(), (_dword) Variable::_TYPE_NONE);
  EXPECT_EQ(Variable::sNull.GetType(), 0u);
}
