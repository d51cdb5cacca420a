#include <gtest/gtest.h>

// The test binaries' entry. A run whose every case was skipped answers 77, which CTest reports
// as skipped; a run with a failure fails whatever else it skipped.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (result == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0) return 77;
  return result;
}
