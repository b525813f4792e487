#include "capture/sigrok.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "capture/stats.h"

namespace {

constexpr size_t kChunkSamples = 1 << 16;  // samples of one channel in one zip entry
constexpr const char* kSettingsEntry = "q47";

// One channel's samples waiting for their entry.
struct Pending {
  float* samples;  // kChunkSamples of them, malloc'd; libzip frees a full one
  size_t count;
  int chunks;  // entries made so far
};

struct SigrokRun {
  zip_source_t* archive;  // the zip in memory
  zip_t* zip;
  int channels;
  uint64_t readings;
  Pending pending[kMaxInputs];
  bool failed;
};

SigrokRun sr;

bool AddEntry(const char* name, void* data, size_t size, bool owned) {
  zip_source_t* source = zip_source_buffer(sr.zip, data, size, owned ? 1 : 0);
  if (!source) return false;
  zip_int64_t index = zip_file_add(sr.zip, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  // The fastest deflate: a steady input's samples repeat, which costs the
  // default level seconds a million readings and saves little.
  zip_set_file_compression(sr.zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  return true;
}

// The channel's samples so far as its next entry.
void AddChunk(int channel) {
  Pending& p = sr.pending[channel];
  if (p.count == 0) return;
  char name[48];
  std::snprintf(name, sizeof name, "analog-1-%d-%d", channel + 1, ++p.chunks);
  if (!AddEntry(name, p.samples, p.count * sizeof(float), true)) {
    std::free(p.samples);
    sr.failed = true;
  }
  p.samples = nullptr;
  p.count = 0;
}

// "100 Hz", "10 kHz", "1 MHz" as sigrok writes a rate, or plain hertz.
void RateText(char* text, size_t size, uint64_t hertz) {
  if (hertz % 1000000 == 0)
    std::snprintf(text, size, "%llu MHz", static_cast<unsigned long long>(hertz / 1000000));
  else if (hertz % 1000 == 0)
    std::snprintf(text, size, "%llu kHz", static_cast<unsigned long long>(hertz / 1000));
  else
    std::snprintf(text, size, "%llu Hz", static_cast<unsigned long long>(hertz));
}

std::string Metadata(const RowsHeader& h) {
  char rate[32];
  RateText(rate, sizeof rate, static_cast<uint64_t>(h.rate / h.inputs->count));
  std::string text = "[global]\nsigrok version=0.5.2\n\n[device 1]\ntotal probes=0\nsamplerate=";
  text += rate;
  text += "\ntotal analog=" + std::to_string(h.inputs->count) + "\n";
  for (int i = 0; i < h.inputs->count; ++i)
    text += "analog" + std::to_string(i + 1) + "=" + std::to_string(h.inputs->inputs[i].channel) +
            "/" + std::to_string(h.inputs->inputs[i].subChannel) + "\n";
  return text + "unitsize=1\n";
}

// Text kept by libzip until the archive is written.
bool AddText(const char* name, const std::string& text) {
  void* copy = std::malloc(text.size());
  if (!copy) return false;
  std::memcpy(copy, text.data(), text.size());
  if (AddEntry(name, copy, text.size(), true)) return true;
  std::free(copy);
  return false;
}

void SigrokInit(OutFile& out, const RowsHeader& h, bool) {
  sr = SigrokRun{};
  sr.channels = h.inputs->count;
  zip_error_t error;
  zip_error_init(&error);
  sr.archive = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (sr.archive) {
    zip_source_keep(sr.archive);  // read back once the zip is written into it
    sr.zip = zip_open_from_source(sr.archive, ZIP_TRUNCATE, &error);
  }
  zip_error_fini(&error);
  if (!sr.zip) {
    sr.failed = true;
    out.error = ENOMEM;
    return;
  }
  std::string header =
      std::string("# ") + h.program + "\n# started " + h.started + "\n# " + SettingsText(h);
  char rate[40];
  std::snprintf(rate, sizeof rate, "%.17g", h.rate);
  header += std::string(", rate ") + rate + "\n";
  if (!AddText("version", "2") || !AddText("metadata", Metadata(h)) ||
      !AddText(kSettingsEntry, header))
    sr.failed = true;
}

void SigrokReceive(OutFile& out, const CsvRow& row) {
  int channel = static_cast<int>(sr.readings++ % static_cast<uint64_t>(sr.channels));
  Pending& p = sr.pending[channel];
  if (sr.failed) return;
  if (!p.samples) p.samples = static_cast<float*>(std::malloc(kChunkSamples * sizeof(float)));
  if (!p.samples) {
    sr.failed = true;
    out.error = ENOMEM;
    return;
  }
  p.samples[p.count++] = static_cast<float>(row.volts);
  if (p.count == kChunkSamples) AddChunk(channel);
}

// The archive written into memory and copied to the file.
bool CopyArchive(OutFile& out) {
  if (zip_source_open(sr.archive) < 0) return false;
  char block[1 << 15];
  for (zip_int64_t n; (n = zip_source_read(sr.archive, block, sizeof block)) > 0;)
    Append(out, block, static_cast<size_t>(n));
  zip_source_close(sr.archive);
  return true;
}

bool SigrokCleanup(OutFile& out) {
  // A capture that ended part way through a frame: every channel the same length.
  while (sr.readings % static_cast<uint64_t>(sr.channels) != 0 && !sr.failed) {
    CsvRow fill{};
    fill.volts = kTimeoutVolts;
    SigrokReceive(out, fill);
  }
  for (int c = 0; c < sr.channels && !sr.failed; ++c) AddChunk(c);
  bool good = !sr.failed && sr.zip && zip_close(sr.zip) == 0;
  if (!good && sr.zip) zip_discard(sr.zip);
  sr.zip = nullptr;
  good = good && CopyArchive(out);
  if (sr.archive) zip_source_free(sr.archive);
  sr.archive = nullptr;
  for (Pending& p : sr.pending) std::free(p.samples), p.samples = nullptr;
  if (!good && out.error == 0) out.error = EIO;
  return good && FlushOut(out);
}

// The most a session's entries may hold once inflated: 64 million samples,
// whatever sizes the zip claims (a zip of a few bytes can claim gigabytes).
constexpr size_t kMostSessionBytes = size_t{1} << 28;

// Entry `name` appended to `data` block by block, the whole of `data` kept
// within kMostSessionBytes; false when there is none, it cannot be read or
// it does not fit.
bool ReadEntry(zip_t* zip, const char* name, std::string& data) {
  zip_file_t* file = zip_fopen(zip, name, 0);
  if (!file) return false;
  char block[1 << 16];
  zip_int64_t n;
  while ((n = zip_fread(file, block, sizeof block)) > 0 &&
         data.size() + static_cast<size_t>(n) <= kMostSessionBytes)
    data.append(block, static_cast<size_t>(n));
  zip_fclose(file);
  return n == 0;
}

// The value of `key` in the metadata's [device 1] section, or "".
std::string MetadataValue(const std::string& metadata, const std::string& key) {
  size_t device = metadata.find("[device 1]");
  if (device == std::string::npos) return "";
  for (size_t at = device; (at = metadata.find('\n', at)) != std::string::npos;) {
    ++at;
    if (metadata.compare(at, key.size() + 1, key + "=") == 0) {
      size_t end = metadata.find_first_of("\r\n", at);
      return metadata.substr(at + key.size() + 1,
                             end == std::string::npos ? end : end - at - key.size() - 1);
    }
  }
  return "";
}

// "10 kHz", "1 MHz", "100 Hz" or "100" into hertz; 0 when it is none.
uint64_t HertzOf(const std::string& text) {
  char* end = nullptr;
  unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  std::string unit = end ? std::string(end) : "";
  if (unit == " MHz" || unit == "MHz") return value * 1000000;
  if (unit == " kHz" || unit == "kHz") return value * 1000;
  if (unit == " Hz" || unit == "Hz" || unit.empty()) return value;
  return 0;
}

const char* ReadSamples(zip_t* zip, int total, SigrokSession& session) {
  session.channels.resize(static_cast<size_t>(total));
  size_t held = 0;  // bytes of samples so far, all channels
  for (int c = 0; c < total; ++c) {
    for (int chunk = 1;; ++chunk) {
      char name[48];
      std::snprintf(name, sizeof name, "analog-1-%d-%d", c + 1, chunk);
      if (zip_name_locate(zip, name, 0) < 0) break;
      std::string data;
      data.reserve(size_t{1} << 16);
      if (!ReadEntry(zip, name, data) || data.size() % sizeof(float) != 0 ||
          held + data.size() > kMostSessionBytes)
        return "an analog entry of the session cannot be read, or the session is too large";
      held += data.size();
      if (data.empty()) continue;
      std::vector<float>& samples = session.channels[static_cast<size_t>(c)];
      size_t at = samples.size();
      samples.resize(at + data.size() / sizeof(float));
      std::memcpy(samples.data() + at, data.data(), data.size());
    }
    if (session.channels[static_cast<size_t>(c)].size() != session.channels[0].size())
      return "the session's channels hold different numbers of samples";
  }
  return nullptr;
}

}  // namespace

const OutputModule kSigrokOutput{
    "sr",          "sigrok session (v2), a channel each input (needs --rate)",
    SigrokInit,    SigrokReceive,
    SigrokCleanup, true};

const char* ReadSigrokSession(const unsigned char* bytes, size_t size, SigrokSession& session) {
  session = SigrokSession{};
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!zip) {
    if (source) zip_source_free(source);
    return "not a zip file";
  }
  std::string version, metadata;  // each read within the bound of the whole
  const char* problem = nullptr;
  if (!ReadEntry(zip, "version", version) || version.rfind("2", 0) != 0)
    problem = "not a sigrok session of version 2";
  else if (!ReadEntry(zip, "metadata", metadata))
    problem = "the session has no metadata";
  if (!problem) {
    session.rate = HertzOf(MetadataValue(metadata, "samplerate"));
    int total = std::atoi(MetadataValue(metadata, "total analog").c_str());
    if (total < 1 || total > kMaxInputs || MetadataValue(metadata, "total probes") != "0")
      problem = "the session holds no analog channels alone (1 to 64)";
    else
      problem = ReadSamples(zip, total, session);
    ReadEntry(zip, kSettingsEntry, session.comments);
  }
  zip_close(zip);  // frees the source too
  return problem;
}
