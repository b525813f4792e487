/*
 * Writes a run's readings as 16-bit PCM WAV and finds the format and settings in such a file's
 * first bytes. WavInit, WavReceive and WavCleanup share the one `wav` record, so they serve one
 * run at a time, in that order. The header goes out with unknown sizes, as a stream cannot be
 * rewritten, and WavCleanup fills them in when the output is a regular file. ReadWavLayout walks
 * the chunks and stops at the data.
 */
#include "capture/wav.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "capture/csv.h"
#include "capture/stats.h"

namespace {

// What the run's WAV needs between its readings.
struct WavRun {
  int channels;
  // Single samples over all channels, not frames.
  uint64_t samples;
  off_t headerAt;    // where the file's header starts
  off_t dataSizeAt;  // offset of the data chunk's size, from headerAt
};

WavRun wav;

void Put16(TextLine& line, uint32_t value) {
  // RIFF is little-endian whatever the host: 0x1234 is written as 34 12.
  char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
  AddChars(line, bytes, 2);
}

void Put32(TextLine& line, uint32_t value) {
  Put16(line, value & 0xFFFF);
  Put16(line, value >> 16);
}

void PutTag(TextLine& line, const char* tag) {
  AddChars(line, tag, 4);
}

// An INFO sub-chunk of `text`, padded to an even size, straight into the
// file: 64 inputs' settings do not fit in one line.
void PutInfo(OutFile& out, const char* tag, const char* text, int length) {
  TextLine line;
  PutTag(line, tag);
  // The size counts the text and its terminating zero but not the pad byte. Four characters give a
  // size of 5, then two zero bytes.
  Put32(line, static_cast<uint32_t>(length + 1));
  Append(out, line);
  Append(out, text, static_cast<size_t>(length));
  Append(out, "\0\0", (length + 1) % 2 ? 2 : 1);
}

int InfoSize(int length) {
  // Has to agree with what PutInfo writes: 4 characters take 8 + 4 + 1 + 1 = 14 bytes. The result
  // is even, so the LIST chunk needs no padding.
  return 8 + length + 1 + ((length + 1) % 2);
}

// "adc 600, averaging 1, inputs 1/3 2/0, rate 100" as the CSV header has it.
std::string WavSettings(const RowsHeader& h) {
  TextLine rate;
  Add(rate, ", rate ");
  AddShortest(rate, h.rate);
  return SettingsText(h) + std::string(rate.text, static_cast<size_t>(rate.length));
}

void WavInit(OutFile& out, const RowsHeader& h, bool) {
  // Bytes still in the buffer count too, so the offset holds even if something precedes the
  // header.
  wav = WavRun{h.inputs->count, 0, out.written + static_cast<off_t>(out.length), 0};
  std::string settings = WavSettings(h);
  int comment = static_cast<int>(settings.size());
  int program = static_cast<int>(std::strlen(h.program));
  int started = static_cast<int>(std::strlen(h.started));
  int list = 4 + InfoSize(program) + InfoSize(started) + InfoSize(comment);
  // WAV stores frames a second as a whole number, so 100 readings a second over 3 inputs become
  // 33. The settings in the ICMT entry keep the exact rate.
  auto rate = static_cast<uint32_t>(h.rate / wav.channels);
  TextLine line;
  PutTag(line, "RIFF");
  Put32(line, kWavUnknownSize);
  PutTag(line, "WAVE");
  PutTag(line, "fmt ");
  Put32(line, 16);
  Put16(line, 1);  // PCM
  Put16(line, static_cast<uint32_t>(wav.channels));
  Put32(line, rate);
  // Bytes a second, then bytes a frame: 2 channels at 50 frames give 200 and 4.
  Put32(line, rate * 2 * static_cast<uint32_t>(wav.channels));
  Put16(line, 2 * static_cast<uint32_t>(wav.channels));
  Put16(line, 16);
  PutTag(line, "LIST");
  Put32(line, static_cast<uint32_t>(list));
  PutTag(line, "INFO");
  Append(out, line);
  PutInfo(out, "ISFT", h.program, program);
  PutInfo(out, "ICRD", h.started, started);
  PutInfo(out, "ICMT", settings.data(), comment);
  line.length = 0;
  PutTag(line, "data");
  // Taken after the tag and before the size, so it points at the size field. The tag is still in
  // `line`, hence its length in the sum.
  wav.dataSizeAt =
      static_cast<off_t>(out.written + static_cast<off_t>(out.length) + line.length - wav.headerAt);
  Put32(line, kWavUnknownSize);
  Append(out, line);
}

void WavReceive(OutFile& out, const CsvRow& row) {
  // WAV samples are signed, so code 40000 becomes 7232. A time-out still takes a sample, 0, which
  // keeps later readings in their channels; it looks the same as code 32768.
  int sample = row.code == kNoCode ? 0 : row.code - 32768;
  char bytes[2] = {static_cast<char>(sample & 0xFF), static_cast<char>((sample >> 8) & 0xFF)};
  Append(out, bytes, 2);
  ++wav.samples;
}

bool WriteSize(OutFile& out, off_t at, uint64_t size) {
  unsigned char bytes[4];
  // A size too large for the field is written as unknown instead of wrapping round.
  uint32_t value = size > 0xFFFFFFFEull ? kWavUnknownSize : static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  if (pwrite(out.fd, bytes, 4, wav.headerAt + at) == 4) return true;
  // A short write may leave errno at 0, so EIO stands in.
  out.error = errno ? errno : EIO;
  return false;
}

// A last frame filled out with 0, then, in a file, the sizes written back.
bool WavCleanup(OutFile& out) {
  // With 3 channels and 7 samples, two zeros complete the third frame.
  while (wav.samples % static_cast<uint64_t>(wav.channels) != 0) {
    Append(out, "\0\0", 2);
    ++wav.samples;
  }
  // The header has to be in the file before pwrite changes it.
  if (!FlushOut(out)) return false;
  if (!out.regular) return true;  // a stream keeps its sizes unknown
  uint64_t data = wav.samples * 2;
  // The RIFF size leaves out its own first 8 bytes: a data size field at 100 and 18 bytes of data
  // give 100 + 4 + 18 - 8 = 114.
  return WriteSize(out, wav.dataSizeAt, data) &&
         WriteSize(out, 4, static_cast<uint64_t>(wav.dataSizeAt) + 4 + data - 8);
}

uint32_t Get16(const unsigned char* at) {
  return static_cast<uint32_t>(at[0] | at[1] << 8);
}

uint32_t Get32(const unsigned char* at) {
  return Get16(at) | Get16(at + 2) << 16;
}

}  // namespace

const OutputModule kWavOutput{"wav",      "16-bit PCM WAV, a channel each input (needs --rate)",
                              WavInit,    WavReceive,
                              WavCleanup, true};

// Returns null on success, otherwise the message. The layout's comment points into `bytes`, so
// that buffer has to outlive it.
const char* ReadWavLayout(const unsigned char* bytes, size_t count, WavLayout& layout) {
  layout = WavLayout{0, 0, 0, kWavUnknownSize, nullptr, 0};
  if (count < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return "not a RIFF WAVE file";
  bool format = false;
  for (size_t at = 12; at + 8 <= count;) {
    uint32_t size = Get32(bytes + at + 4);
    const unsigned char* body = bytes + at + 8;
    if (std::memcmp(bytes + at, "data", 4) == 0) {
      // Channels and rate come from the fmt chunk, so it has to precede the data.
      if (!format) return "the WAV's data before its fmt chunk";
      layout.dataAt = at + 8;
      layout.dataBytes = size;
      return nullptr;
    }
    // The loop's condition keeps this subtraction from wrapping, and the check keeps the reads
    // from `body` within the buffer. The data chunk returns earlier, as its samples may lie beyond
    // `count`.
    if (size > count - at - 8) return "a WAV chunk past the header's end";
    if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
      if (size < 16 || Get16(body) != 1 || Get16(body + 14) != 16)
        return "the WAV is not 16-bit PCM";
      layout.channels = static_cast<int>(Get16(body + 2));
      layout.rate = Get32(body + 4);
      if (layout.channels < 1 || layout.channels > kMaxInputs || layout.rate == 0)
        return "the WAV's channels or rate are out of range";
      format = true;
    } else if (std::memcmp(bytes + at, "LIST", 4) == 0 && size >= 4 &&
               std::memcmp(body, "INFO", 4) == 0) {
      for (size_t in = 4; in + 8 <= size;) {
        uint32_t length = Get32(body + in + 4);
        if (length > size - in - 8) return "a WAV INFO entry past its list";
        if (std::memcmp(body + in, "ICMT", 4) == 0) {
          layout.comment = reinterpret_cast<const char*>(body + in + 8);
          // Stops at the terminating zero if there is one, and at the entry's end otherwise.
          layout.commentLength = strnlen(layout.comment, length);
        }
        in += 8 + length + (length % 2);
      }
    }
    // Chunks start at even offsets: a size of 5 advances by 14.
    at += 8 + static_cast<size_t>(size) + (size % 2);
  }
  return "no WAV data chunk in the file's first bytes";
}
