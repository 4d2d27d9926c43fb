// GDI+ started for a whole test program (the frame windows and the main
// window draw with it): a GoogleTest environment over GdiplusSession.
//   static ::testing::Environment* const sGdiplus =
//       ::testing::AddGlobalTestEnvironment(new QarnoTest::GdiplusEnvironment);
#pragma once

#include <gtest/gtest.h>

#include "WindowPixels.h"

namespace QarnoTest {

class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { mSession = new GdiplusSession; }
  void TearDown() override {
    delete mSession;
    mSession = nullptr;
  }

 private:
  GdiplusSession* mSession = nullptr;
};

}  // namespace QarnoTest
