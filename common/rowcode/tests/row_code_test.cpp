#include "rowcode/row_code.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RowCodeReset {
  ~RowCodeReset() { rowcode::ResetRowCode(); }
};

TEST(RowCode, BestCopyUnlessATestChoseAndAChoiceTheCpuLacksFallsBack) {
  RowCodeReset reset;
  const auto best = rowcode::CpuHasAvx2() ? rowcode::RowCode::kAvx2 : rowcode::RowCode::kBaseline;
  EXPECT_EQ(rowcode::ActiveRowCode(), best);
  rowcode::ChooseRowCode(rowcode::RowCode::kBaseline);
  EXPECT_EQ(rowcode::ActiveRowCode(), rowcode::RowCode::kBaseline);
  rowcode::ChooseRowCode(rowcode::RowCode::kAvx2);
  EXPECT_EQ(rowcode::ActiveRowCode(), best);
  rowcode::ChooseRowCode(rowcode::RowCode::kBaseline);
  rowcode::ResetRowCode();
  EXPECT_EQ(rowcode::ActiveRowCode(), best);
}

TEST(RowCode, EveryRowOnceInOrderFromEitherCopy) {
  RowCodeReset reset;
  for (auto code : {rowcode::RowCode::kBaseline, rowcode::RowCode::kAvx2}) {
    rowcode::ChooseRowCode(code);
    std::vector<int> rows;
    rowcode::ForEachRow(5, [&](int y) { rows.push_back(y); });
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4}));
    rows.clear();
    rowcode::ForEachRow(0, [&](int y) { rows.push_back(y); });
    EXPECT_TRUE(rows.empty());
  }
}

}  // namespace
