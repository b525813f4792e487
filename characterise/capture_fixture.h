// Runs the capture in this process, in an empty directory of its own, with
// standard output and standard error caught in files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir_fixture.h"

struct CaptureResult {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// The directory is the working one while the test runs; Read gives its files.
class CaptureTest : public TempDirTest {
 protected:
  CaptureTest() : TempDirTest("q47-capture-") {}
  void SetUp() override;
  void TearDown() override;
  // RunAnalysis("q47", {"capture", args...}) with the fake ports as they stand.
  CaptureResult Run(std::vector<std::string> args);
  // Called right before and right after RunAnalysis, output redirected.
  virtual void BeforeRun() {}
  virtual void AfterRun() {}
};
