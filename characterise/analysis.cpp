/*
 * Maps a subcommand to its constant table of analysis functions; a value matching no case gets
 * capture's, so the returned reference is always bound.
 */
#include "characterise/analysis.h"

const Analysis& AnalysisOf(Subcommand command) {
  switch (command) {
    case Subcommand::kCapture:
      return kCaptureAnalysis;
    case Subcommand::kNoise:
      return kNoiseAnalysis;
    case Subcommand::kAllan:
      return kAllanAnalysis;
    case Subcommand::kScan:
      return kScanAnalysis;
    case Subcommand::kLinearity:
      return kLinearityAnalysis;
    case Subcommand::kSine:
      return kSineAnalysis;
  }
  return kCaptureAnalysis;
}
