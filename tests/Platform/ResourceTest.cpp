/*
 * Loads resources embedded in the test program into one reused Buffer and checks their bytes, size
 * and ownership, and the names that must fail.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Resource.h"

using namespace Qarno;

TEST(Resource, LoadsEmbeddedResourcesOfTheEngineType) {
  Buffer buffer;
  ASSERT_TRUE(Platform::LoadResource(nullptr, L"CONFIG.LUA", buffer));
  EXPECT_EQ(std::string((char*)buffer.GetBuffer(), buffer.GetSize()),
            "-- embedded configuration\nportal = \"local\"\n");
  EXPECT_TRUE(buffer.IsOwned());
  ASSERT_TRUE(Platform::LoadResource(::GetModuleHandleW(nullptr), L"skin_blob", buffer));
  ASSERT_EQ(buffer.GetSize(), 768u);
  // Neighbouring offsets hold 255 and 0, so a shifted or shortened copy shows here.
  EXPECT_EQ(buffer.GetBuffer()[255], 255);
  EXPECT_EQ(buffer.GetBuffer()[256], 0);
  EXPECT_FALSE(Platform::LoadResource(nullptr, L"EMPTY.BIN", buffer)) << "an empty resource";
  EXPECT_FALSE(Platform::LoadResource(nullptr, L"MISSING.LUA", buffer));
  EXPECT_FALSE(Platform::LoadResource(nullptr, L"", buffer));
}
