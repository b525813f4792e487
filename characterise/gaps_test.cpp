// linearity and allan on the simulated board's own clock, stepped, with
// gaps made on purpose as a busy machine makes them: the planted missing
// and wide codes, the bow and the reference's drift are found all the same.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "board/board.h"
#include "board/sim_board.h"
#include "characterise/analysis.h"

namespace {

// The INL of the simulated converter's transitions about their best line,
// which its bow and scatter make.
constexpr double kSimBestFitInlCodes = 2.30;

// `n` readings of `input`, with a gap of 1 to 40 ms after about one in
// 2,000 and the reading's time taken from the board's clock as the engine
// takes it: at the reading's start, so the reading after a gap, whose
// conversion began before it, carries a time from after it.
nlohmann::json LinearityWithGaps(uint8_t input, TestSignal signal, uint64_t n) {
  SimBoardReset(true);
  CharOptions options;
  options.command = Subcommand::kLinearity;
  options.readings = n;
  options.signal = signal;
  kLinearityAnalysis.start(options, InputList{});
  BoardHandle board{kSimBase, input, 1};
  EXPECT_EQ(ADInit(kSimBase, input), 1);
  uint64_t state = 47;
  for (uint64_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    if ((state >> 40) % 2000 == 0) SimBoardSkip(1000000 + static_cast<int64_t>(state >> 50) * 39);
    double seconds = SimBoardNs() / 1e9;
    BoardReading r = ReadBoard(board);
    kLinearityAnalysis.add(CharReading{seconds, static_cast<int>(ChannelOf(input)),
                                       static_cast<int>(SubChannelOf(input)), 1,
                                       static_cast<int>(FlooredCode(r)), r.digitalInput});
  }
  kLinearityAnalysis.finish(RunRecord{});
  nlohmann::json doc;
  kLinearityAnalysis.json(doc);
  return doc;
}

TEST(LinearityWithGaps, FindsThePlantedCodesAndTheBow) {
  const struct {
    uint8_t input;
    TestSignal signal;
  } cases[] = {{kSimSineInput, TestSignal::kSine}, {kSimTriangleInput, TestSignal::kRamp}};
  for (const auto& c : cases) {
    nlohmann::json doc = LinearityWithGaps(c.input, c.signal, 1500000);
    ASSERT_EQ(doc["judged"], true) << doc["not_judged"];
    nlohmann::json missing = nlohmann::json::array();
    for (uint16_t code : kSimMissingCodes) missing.push_back(code);
    EXPECT_EQ(doc["missing_listed"], missing) << doc["signal"];
    const nlohmann::json &dnl = doc["dnl"], &sigma = doc["dnl_sigma"];
    int first = doc["first_code"];
    for (uint16_t code : kSimWideCodes) {
      double u = sigma[code - first];
      EXPECT_NEAR(dnl[code - first].get<double>(), 1.0, 4 * u) << doc["signal"] << " " << code;
    }
    // The largest of many uncertain INLs lies above the true one by a few
    // of their sigmas.
    double inl = doc["inl_best_fit_max"]["inl"], inlSigma = doc["inl_best_fit_max"]["sigma"];
    EXPECT_NEAR(std::fabs(inl), kSimBestFitInlCodes, 0.5 + 3 * inlSigma) << doc["signal"];
  }
}

// allan of the reference at 1 kHz for `seconds`, with every reading of the
// second half after an even one missed.
nlohmann::json AllanWithGaps(double seconds) {
  SimBoardReset(true);
  CharOptions options;
  options.command = Subcommand::kAllan;
  options.readings = static_cast<uint64_t>(seconds * 1000);
  kAllanAnalysis.start(options, InputList{});
  BoardHandle board{kSimBase, kSimReferenceInput, 1};
  EXPECT_EQ(ADInit(kSimBase, kSimReferenceInput), 1);
  for (uint64_t i = 0; i < options.readings; ++i) {
    int64_t due = static_cast<int64_t>(i + 1) * 1000000;  // the board's clock never runs back
    SimBoardSkip(due - SimBoardNs());
    BoardReading r = ReadBoard(board);
    if (i * 2 >= options.readings && i % 2) continue;  // missed
    kAllanAnalysis.add(
        CharReading{due / 1e9, 3, 13, 1, static_cast<int>(FlooredCode(r)), r.digitalInput});
  }
  kAllanAnalysis.finish(RunRecord{});
  nlohmann::json doc;
  kAllanAnalysis.json(doc);
  return doc;
}

TEST(AllanWithGaps, DriftOnTheReadingsTimesAndTheMissedOnesCounted) {
  nlohmann::json doc = AllanWithGaps(600);
  double drift = doc["drift_volts_per_second"], sigma = doc["drift_sigma_volts_per_second"];
  EXPECT_NEAR(drift, kSimDriftVoltsPerMinute / 60, 0.05 * kSimDriftVoltsPerMinute / 60);
  EXPECT_GT(sigma, 0.0);
  EXPECT_LT(sigma, 0.5 * kSimDriftVoltsPerMinute / 60);
  EXPECT_NEAR(doc["timing"]["missed_readings"].get<double>(), 150000, 1);
  // The minimum is sought at tau up to an eighth of the span.
  EXPECT_LE(doc["minimum"]["tau_seconds"].get<double>(), 600.0 / 8);
  EXPECT_EQ(doc["points"][doc["points"].size() - 1]["noise"], "flicker");
}

}  // namespace
