#include "install/SourceSelectionRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace installrules;

TEST(Measurement, MostBytesWinsEarlierOnTie) {
  EXPECT_EQ(BestMeasurement({}), -1);
  EXPECT_EQ(BestMeasurement({{false, -2, 0}, {false, 3, 0}}), -1);
  EXPECT_EQ(BestMeasurement({{true, 5, 10}, {true, 5, 10}}), 0);
  EXPECT_EQ(BestMeasurement({{true, 5, 10}, {true, 5, 11}}), 1);
  EXPECT_EQ(BestMeasurement({{false, 5, 999}, {true, 5, 1}}), 1);
  EXPECT_EQ(BestMeasurement({{true, 5, 0}}), -1);  // nothing delivered is no choice

  EXPECT_EQ(PingAndSizeLabel({15, 1048576}), "15, 1048576, -1, -1");
  EXPECT_EQ(PingAndSizeLabel({-2, 3, 4, 5, 6, 7}), "-2, 3, 4, 5");
  EXPECT_EQ(PingAndSizeLabel({}), "-1, -1, -1, -1");
}
