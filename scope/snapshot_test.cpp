/*
 * Checks the snapshot writer end to end: synthetic readings go into one shared ring, a plan is
 * built around the newest of them, and the files written to a temporary directory are read back
 * and compared. The fixture clears the ring before each of its tests, and a test has to keep at
 * least one reading before it asks for a plan, because the plan takes its clock from the last one.
 * The wall time is fixed, so file names are predictable and a second snapshot in the same test
 * meets a name that is already taken.
 */
#include "scope/snapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "capture/capture_file.h"
#include "capture/stats.h"
#include "testing/temp_dir_fixture.h"

namespace {

constexpr int64_t kUs = 1000;
constexpr std::time_t kNoon = 1798804800;  // 2027-01-01T12:00:00Z

// Static because the ring holds 2^20 readings of 16 bytes, about 16 MB, too much for a usual
// stack. Tests share it, hence the reset in SetUp.
KeptReadings kept;

class SnapshotTest : public TempDirTest {
 protected:
  SnapshotTest() : TempDirTest("q47-snapshot-") {}
  void SetUp() override {
    TempDirTest::SetUp();
    ResetKept(kept);
  }

  // Readings 20 us apart from 1 s on the board's clock, 15 us each: a
  // ramp of codes, the digital input on every third, a time-out at 7.
  void Keep(int count, int from = 0) {
    for (int i = from; i < from + count; ++i) {
      // Each reading ends 5 us before the next begins. A second call continues the ramp when
      // `from` is the count already kept, as in Keep(1000) then Keep(10, 1000).
      int64_t start = 1'000'000'000 + i * 20 * kUs;
      KeepReading(kept, start, start + 15 * kUs, i == 7 ? kNoCode : 30000 + i, i % 3 == 0);
    }
  }

  SnapshotPlan Plan(int64_t windowNs) {
    // Needs a reading in the ring: the count is unsigned, so at zero the subtraction would wrap
    // and pick the ring's last slot.
    const KeptReading& last = kept.ring[(kept.count - 1) % kKeptReadings];
    // The control code 0x3E is what the read-back test expects as channel 3 and sub-channel 14.
    // The board's clock is set to the last reading's end.
    return SnapshotPlan{dir_.c_str(), "q47-sim scope 1.0",         600, 0x3E, 4, windowNs,
                        kNoon,        last.startNs + last.lengthNs};
  }

  std::vector<CsvRow> ReadBack(const char* name, FileFacts& facts) {
    std::vector<CsvRow> rows;
    char error[256] = "";
    std::string path = dir_ + "/" + name;
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns rows. The callback captures nothing and reaches the rows through its
    // context pointer.
    EXPECT_TRUE(ReadCaptureFile(
        path.c_str(), facts,
        [](void* context, const CsvRow& row) {
          static_cast<std::vector<CsvRow>*>(context)->push_back(row);
          return true;
        },
        &rows, error, sizeof error))
        << error;
    return rows;
  }
};

TEST(SnapshotBase, TheTimeCompactAndANumberForATakenName) {
  char base[48];
  SnapshotBase(kNoon, 1, base, sizeof base);
  EXPECT_STREQ(base, "q47-scope-20270101T120000Z");
  SnapshotBase(kNoon, 3, base, sizeof base);
  EXPECT_STREQ(base, "q47-scope-20270101T120000Z-3");
}

// The rows read back as capture's reader reads a capture: every reading of
// the window, its times from the first one's start, the time-out empty.
TEST_F(SnapshotTest, TheWindowAsACaptureFileAndItsPlot) {
  Keep(1000);
  SnapshotResult result;
  ASSERT_TRUE(WriteSnapshot(kept, Plan(1'000'000'000), result)) << result.error;
  EXPECT_STREQ(result.csvName, "q47-scope-20270101T120000Z.csv");
  EXPECT_STREQ(result.svgName, "q47-scope-20270101T120000Z.svg");
  EXPECT_EQ(result.readings, 1000u);
  // The last reading starts 999 * 20 = 19980 us after the first and lasts 15 us, which makes 19995
  // us.
  EXPECT_NEAR(result.seconds, 0.019995, 1e-9);
  EXPECT_FALSE(result.sinceChange);
  FileFacts facts;
  std::vector<CsvRow> rows = ReadBack(result.csvName, facts);
  ASSERT_EQ(rows.size(), 1000u);
  EXPECT_EQ(facts.adc, 600u);
  EXPECT_EQ(facts.averaging, 4u);
  ASSERT_EQ(facts.inputs.count, 1);
  EXPECT_EQ(facts.inputs.inputs[0].channel, 3);
  EXPECT_EQ(facts.inputs.inputs[0].subChannel, 14);
  EXPECT_EQ(rows[0].startNs, 0);
  EXPECT_EQ(rows[0].endNs, 15 * kUs);
  EXPECT_EQ(rows[999].startNs, 999 * 20 * kUs);
  EXPECT_EQ(rows[5].code, 30005);
  EXPECT_NEAR(rows[5].volts, VoltsOfCode(30005), 1e-6) << "six decimals";
  EXPECT_EQ(rows[6].digitalInput, 1);
  EXPECT_EQ(rows[7].code, kNoCode) << "the time-out";
  std::string svg = Read(result.svgName);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST_F(SnapshotTest, OnlyTheWindowAndOnlySinceTheLastChange) {
  Keep(1000);
  SnapshotResult result;
  ASSERT_TRUE(WriteSnapshot(kept, Plan(2'000 * kUs), result));
  // The last reading ends at 19995 us, so the window opens at 17995 us. Reading 900, at 18000 us,
  // is the first inside it, and 900 to 999 are 100 readings.
  EXPECT_EQ(result.readings, 100u) << "those begun in the last 2 ms";
  KeepChange(kept);
  Keep(10, 1000);
  ASSERT_TRUE(WriteSnapshot(kept, Plan(2'000 * kUs), result));
  EXPECT_EQ(result.readings, 10u);
  EXPECT_TRUE(result.sinceChange);
  EXPECT_STREQ(result.csvName, "q47-scope-20270101T120000Z-2.csv") << "the first name is taken";
  // The window opens 5 us before the end, but the last reading began 15 us before it, so none
  // began inside.
  ASSERT_TRUE(WriteSnapshot(kept, Plan(5 * kUs), result));
  EXPECT_EQ(result.readings, 1u) << "a window shorter than a reading: the last reading";
}

// A name already there, even a link to a file elsewhere, is never written:
// the next is taken, and the file the link names stays as it was.
TEST_F(SnapshotTest, ANamePlantedAsALinkIsLeftAlone) {
  Keep(10);
  std::string target = dir_ + "/target";
  std::ofstream(target) << "kept";
  ASSERT_EQ(symlink(target.c_str(), (dir_ + "/q47-scope-20270101T120000Z.svg").c_str()), 0);
  SnapshotResult result;
  ASSERT_TRUE(WriteSnapshot(kept, Plan(1'000'000'000), result));
  EXPECT_STREQ(result.svgName, "q47-scope-20270101T120000Z-2.svg");
  struct stat st;
  EXPECT_NE(stat((dir_ + "/q47-scope-20270101T120000Z.csv").c_str(), &st), 0)
      << "the csv made for the taken name is gone again";
  EXPECT_EQ(Read("target"), "kept");
}

TEST_F(SnapshotTest, NothingToWriteOrNowhereToWriteLeavesNoFile) {
  SnapshotResult result;
  Keep(1);
  // The one reading gives Plan its clock, and the change then leaves nothing after it to write.
  KeepChange(kept);
  EXPECT_FALSE(WriteSnapshot(kept, Plan(1'000'000'000), result));
  EXPECT_EQ(result.error, ENODATA) << "no reading since the change";
  Keep(10);
  SnapshotPlan plan = Plan(1'000'000'000);
  // A named string, because the plan keeps only a pointer to its characters until WriteSnapshot
  // has run.
  std::string missing = dir_ + "/missing";
  plan.directory = missing.c_str();
  EXPECT_FALSE(WriteSnapshot(kept, plan, result));
  EXPECT_EQ(result.error, ENOENT);
}

}  // namespace
