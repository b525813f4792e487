// The board protocol: which base addresses are allowed, detection, and one
// averaged reading in volts with the digital input's state.
//
// Model Q47 register map, base = one of 544, 552, ... 624 (0x220 to 0x270):
//
//   port     dir    width  use
//   base     write  32     detection: the control code, zero-extended
//   base     write  8      command byte; each write starts a conversion
//   base     read   8      status: bit 1 (0x02) ready, bit 7 (0x80) digital
//                          input, active low (0 = on); other bits ignored
//   base+1   read   32     result word in bits 0-15 (base+1 low byte, base+2
//                          high byte), two's complement; bits 16-31 ignored
//   base+2   read   8      read once during detection, value ignored
//
//   command byte: A/D input channel in bits 7-4, external sub-channel in 3-0
#pragma once

#include <cstdint>

// The command byte (the settings' control code) of an input, and the
// channel and sub-channel it names; each number is kept to its 4 bits.
constexpr uint8_t ControlCode(unsigned channel, unsigned subChannel) {
  return static_cast<uint8_t>((channel & 0x0Fu) << 4 | (subChannel & 0x0Fu));
}
constexpr unsigned ChannelOf(uint8_t controlCode) {
  return controlCode >> 4;
}
constexpr unsigned SubChannelOf(uint8_t controlCode) {
  return controlCode & 0x0Fu;
}
constexpr unsigned kMaxSubChannel = 15;

// Volts per code step; a reading is (average code - 32768) times this.
constexpr double kVoltsPerCode = 0.000152588;
// Code steps per volt.
constexpr double kCountsPerVolt = 1.0 / kVoltsPerCode;
// What GetConv returns when the board stopped answering.
constexpr double kTimeoutVolts = -10.0;

// 1 when the board's digital input was on at the end of the last completed
// reading, else 0; 0 until the first reading. Written only by GetConv.
extern int digitalInput;

// 1 exactly for the eleven base addresses 544, 552, ... 624. Touches no port.
int16_t IsValidAdc(uint32_t adc);

// Reads the status byte at `port` up to 512 times: 1 as soon as the ready
// bit shows, 0 after 512 reads without it.
int16_t WaitReady(uint16_t port);

// 1 when a board answers at `adc`; starts a conversion of `controlCode`'s
// input. An address that is not allowed gives 0 and touches no port.
int16_t ADInit(uint32_t adc, uint8_t controlCode);

// The most conversions a reading is asked for by a key, an option or a
// usable settings file: 1 to this (only a hand-edited file holds more).
constexpr uint32_t kMostAveraging = 256;

// Conversions between two looks at stopLongReading within one reading.
constexpr uint32_t kConversionsPerLook = 65536;

// Asked by GetConv after every kConversionsPerLook conversions of a reading
// that has more to take (only a hand-edited averaging is that long): true
// ends the reading there, as if its count had been reached. Null (at start):
// never asked. Set by whoever takes the readings, so that a reading of hours
// can be left; it is the only thing such a reading calls beyond the ports.
extern bool (*stopLongReading)();

// What a reading needs of the board: where it is, which input, how many
// conversions. Filled by whoever steers the board (the settings file, an
// option, a key); a reading takes its values from here and nowhere else.
struct BoardHandle {
  uint16_t base;        // one of the allowed base addresses
  uint8_t controlCode;  // the command byte: channel and sub-channel
  uint32_t averaging;   // conversions a reading takes; 0 takes one
};

// One reading's raw result: the sum of its conversions' codes (offset
// binary, 0 to 65535 each, so the exact mean is codeSum / conversions).
struct BoardReading {
  uint64_t codeSum;
  uint32_t conversions;  // taken: the averaging, fewer when stopLongReading ended it
  bool timedOut;         // a wait for the ready bit failed; the other fields are 0
  int digitalInput;      // 1 when the digital input was on at the reading's end
};

// The handle the settings describe now: settings.adc, .controlCode, .averaging.
BoardHandle SettingsHandle();

// One reading of the input `board` names: board.averaging conversions (one
// when it is 0), or fewer when stopLongReading ends it early. Touches only
// the ports and no global. Allocates nothing; a reading of at most
// kConversionsPerLook conversions calls nothing but the port operations.
BoardReading ReadBoard(const BoardHandle& board);

// The code a completed reading shows: its mean, rounded down, 0 to 65535.
uint32_t FlooredCode(const BoardReading& reading);

// The volts of a completed reading's floored code; kTimeoutVolts for a
// time-out.
double ReadingVolts(const BoardReading& reading);

// One reading of the settings' handle (SettingsHandle at each call), in
// volts of its floored mean; sets digitalInput. kTimeoutVolts when a wait
// for the ready bit fails, digitalInput then unchanged. Allocates nothing
// and calls nothing but the port operations for a reading of at most
// kConversionsPerLook conversions.
double GetConv();
