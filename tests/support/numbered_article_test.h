// A test fixture whose run directory holds a numbered 960-line article:
// line n reads "Line n", enough for every section of the layout.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "run_viewer.h"

namespace testing_support {

class NumberedArticleTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(article(), crlfLines(numberedLines(960))); }
  std::filesystem::path article() const { return dir_ / "zuv-05.txt"; }
  TempDir dir_;
};

}  // namespace testing_support
