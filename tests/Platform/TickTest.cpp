#include <gtest/gtest.h>

#include <windows.h>

#include "Platform/Tick.h"

using namespace Qarno;

TEST(Tick, AdvancesAndLocalTimeIsFilled) {
  _dword a = Platform::GetTickCount();
  ::Sleep(20);
  _dword b = Platform::GetTickCount();
  EXPECT_GE(b - a, 15u);
  LocalTime t;
  EXPECT_EQ(t.mYear, 0);
  Platform::GetLocalTime(t);
  EXPECT_GE(t.mYear, 2020);
  EXPECT_GE(t.mMonth, 1);
  EXPECT_LE(t.mMonth, 12);
}
