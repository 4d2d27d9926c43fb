#include <gtest/gtest.h>

#include "Common/Engine.h"

using namespace Qarno;

TEST(Engine, RegistryStartsZeroAndRandomSequenceIsFixed) {
  Engine* e = GetEngine();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, GetEngine());
  EXPECT_EQ(e->mScriptManager, nullptr);
  EXPECT_EQ(e->mTraceSink, nullptr);
  // From seed 0 the generator yields the MSVC rand() sequence.
  const _dword expected[] = {38, 7719, 21238, 2437, 8855};
  for (_dword v : expected) EXPECT_EQ(Math::Random(), v);
}
