/*
 * Builds the exact strings the program should draw and reads the matching cells back off a Term.
 * The text builders return padded strings for callers to compare, while the predicates cut fixed
 * cells with TextAt and keep no state, so a caller can poll them until the screen settles.
 */
#include "e2e/screens.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "board/sim_board.h"

const std::string kHintLine = " Press ESC for menu" + std::string(46, ' ');

std::string ChannelText(unsigned channel) {
  return "C) A/D input Channel    " + std::to_string(channel) + " ";
}

std::string SubChannelText(unsigned subChannel) {
  return "E) External sub-channel " + std::to_string(subChannel) + (subChannel < 10 ? " " : "");
}

std::string AveragingText(unsigned averaging) {
  char text[40];
  // Left-aligned padding makes the comparison cover the blanks too, so digits left over from a
  // longer value fail it.
  std::snprintf(text, sizeof text, "A) Averaging            %-5u", averaging);
  return text;
}

std::string AveragingPrompt(unsigned value) {
  char text[80];
  std::snprintf(text, sizeof text, "Press + increase, - decrease averaging, Enter to continue %-6u",
                value);
  return text;
}

std::string AddressLine(unsigned adc) {
  return "1) ADC              " + std::to_string(adc) + " ";
}

bool IsReading(const std::string& text) {
  // Two or more blanks match; with the size check, "     1.2345" passes.
  static const std::regex reading("  +-?[0-9]+\\.[0-9]{4}");
  return text.size() == 11 && std::regex_match(text, reading);
}

bool ReadingsShown(const Term& t) {
  for (int row = 13; row <= 22; ++row)
    if (!IsReading(TextAt(t, 2, row, 11))) return false;
  return true;
}

bool ReadingsAt(const Term& t, double level, double tolerance) {
  for (int row = 13; row <= 22; ++row) {
    std::string text = TextAt(t, 2, row, 11);
    // The shape is checked first because atof gives 0 for blank text, which would pass near level
    // 0.
    if (!IsReading(text) || std::fabs(std::atof(text.c_str()) - level) > tolerance) return false;
  }
  return true;
}

std::string ReadingColumn(const Term& t) {
  std::string column;
  for (int row = 13; row <= 22; ++row) column += TextAt(t, 2, row, 11);
  return column;
}

bool PanelShown(const Term& t) {
  return TextAt(t, 40, 14, 12) == "Maximum     ";
}

double PanelValue(const Term& t, int row) {
  // Blank cells also give 0, so check PanelShown first.
  return std::atof(TextAt(t, 52, row, 8).c_str());
}

bool PolledScreenShown(const Term& t) {
  return TextAt(t, 15, 1, 36) == "POLLED  MENU   Quarvendyne Model Q47";
}

bool MainMenuShown(const Term& t) {
  return TextAt(t, 27, 6, 9) == "Main Menu" && TextAt(t, 18, 14, 17) == "Esc) Exit program";
}

double LevelVolts(unsigned channel, unsigned subChannel) {
  // Channel 2, sub-channel 5 gives 37; sub-channels above 15 would run into the next channel.
  return SimSteadyVolts(static_cast<uint8_t>(channel * 16 + subChannel));
}
