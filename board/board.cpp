#include "board/board.h"

#include "board/ports.h"
#include "config/settings.h"

int digitalInput = 0;
bool (*stopLongReading)() = nullptr;

namespace {

constexpr uint8_t kReadyBit = 0x02;
constexpr uint8_t kDigitalOffBit = 0x80;
constexpr int kReadyPolls = 512;
constexpr uint32_t kAllowedBases[] = {544, 552, 560, 568, 576, 584, 592, 600, 608, 616, 624};

}  // namespace

int16_t IsValidAdc(uint32_t adc) {
  for (uint32_t base : kAllowedBases)
    if (adc == base) return 1;
  return 0;
}

int16_t WaitReady(uint16_t port) {
  for (int i = 0; i < kReadyPolls; ++i)
    if (PortInB(port) & kReadyBit) return 1;
  return 0;
}

int16_t ADInit(uint32_t adc, uint8_t controlCode) {
  if (!IsValidAdc(adc)) return 0;
  uint16_t base = static_cast<uint16_t>(adc);
  PortOutD(base, controlCode);
  PortInB(base + 2);
  return WaitReady(base);
}

BoardHandle SettingsHandle() {
  return BoardHandle{static_cast<uint16_t>(settings.adc), settings.controlCode, settings.averaging};
}

// The data word read in each step is the result of the conversion that the
// previous command write started (or ADInit's write), so a changed control
// code shows from the second conversion on. A reading stopped early has
// written its last command byte like any other, so the next one waits for
// that conversion as usual.
BoardReading ReadBoard(const BoardHandle& board) {
  uint16_t base = board.base;
  uint16_t dataPort = base + 1;
  uint8_t command = board.controlCode;
  uint32_t count = board.averaging == 0 ? 1 : board.averaging;
  uint64_t sum = 0;
  for (uint32_t step = 1;; ++step) {
    if (!WaitReady(base)) return BoardReading{0, 0, true, 0};
    uint32_t word = PortInD(dataPort) & 0xFFFF;
    uint32_t code = word ^ 0x8000;
    PortOutB(base, command);
    sum += code;
    if (step == count) break;
    if (step % kConversionsPerLook == 0 && stopLongReading && stopLongReading()) {
      count = step;
      break;
    }
  }
  int digital = (PortInB(base) & kDigitalOffBit) ? 0 : 1;
  return BoardReading{sum, count, false, digital};
}

uint32_t FlooredCode(const BoardReading& reading) {
  return static_cast<uint32_t>(reading.codeSum / reading.conversions);
}

double ReadingVolts(const BoardReading& reading) {
  if (reading.timedOut) return kTimeoutVolts;
  return (static_cast<double>(FlooredCode(reading)) - 32768.0) * kVoltsPerCode;
}

double GetConv() {
  BoardReading reading = ReadBoard(SettingsHandle());
  if (!reading.timedOut) digitalInput = reading.digitalInput;
  return ReadingVolts(reading);
}
