// A test run in an empty directory of its own: made before each test,
// removed with everything in it after, its files read back whole. A test
// that needs more set-up calls TempDirTest::SetUp first.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

class TempDirTest : public ::testing::Test {
 protected:
  // `prefix` begins the directory's name (MakeTempDir), so that one left
  // behind says which test made it.
  explicit TempDirTest(const char* prefix) : prefix_(prefix) {}

  void SetUp() override {
    dir_ = MakeTempDir(prefix_);
    ASSERT_NE(dir_, "") << "no temporary directory";
  }
  void TearDown() override { RemoveTempDir(dir_); }

  // The bytes of the file `name` in the directory; "" when it is missing.
  std::string Read(const std::string& name) const { return ReadFileText(dir_ + "/" + name); }

  std::string dir_;

 private:
  const char* prefix_;
};
