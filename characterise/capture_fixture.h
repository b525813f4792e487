// Runs the capture in this process, in an empty directory of its own, with
// standard output and standard error caught in files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct CaptureResult {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // RunAnalysis("q47", {"capture", args...}) with the fake ports as they stand.
  CaptureResult Run(std::vector<std::string> args);
  // The contents of a file in the test's directory ("" when missing).
  std::string Read(const std::string& name) const;
  // Called right before and right after RunAnalysis, output redirected.
  virtual void BeforeRun() {}
  virtual void AfterRun() {}
  std::string dir_;
};
