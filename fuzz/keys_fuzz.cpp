// Any byte stream, arriving in any chunks, with the Escape wait running out
// at any point: the decoder never takes more than it is given, never makes
// more keys than bytes, always takes something once the wait is over, and a
// printable character after a complete key is always a key of its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/keys.h"

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "key decoder: %s\n", what);
  std::abort();
}

struct Console {
  std::vector<unsigned char> pending;
  size_t bytesIn = 0;
  size_t keysOut = 0;
};

// Decodes the keys the pending bytes hold, as the terminal console does
// between waits; with `final` the wait for the rest of a sequence is over.
void Drain(Console& console, bool final) {
  while (!console.pending.empty()) {
    std::vector<unsigned char>& bytes = console.pending;
    DecodedKey key = DecodeKey(bytes.data(), bytes.size(), final);
    Check(key.consumed <= bytes.size(), "consumed more bytes than given");
    Check(key.count >= 0 && key.count <= 2, "key count out of range");
    Check(static_cast<size_t>(key.count) <= key.consumed, "more keys than bytes taken");
    if (bytes[0] >= 0x20 && bytes[0] <= 0x7E) {
      Check(key.consumed == 1 && key.count == 1 && key.codes[0] == bytes[0],
            "printable byte not its own key");
    }
    if (key.consumed == 0) {
      Check(!final, "nothing taken after the wait ran out");
      return;
    }
    console.keysOut += static_cast<size_t>(key.count);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(key.consumed));
  }
}

}  // namespace

// The first byte says how many control bytes follow (0 to 15); each control
// byte gives the length of the next chunk of the stream (low 6 bits) and
// whether the wait runs out after it (bit 7). The rest of the stream comes
// last, and then the wait runs out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t controls = data[0] & 0x0F;
  if (controls + 1 > size) controls = size - 1;
  const uint8_t* control = data + 1;
  const uint8_t* stream = control + controls;
  const uint8_t* end = data + size;
  Console console;
  for (size_t i = 0; i <= controls; ++i) {
    size_t left = static_cast<size_t>(end - stream);
    size_t chunk = i < controls ? control[i] & 0x3F : left;
    if (chunk > left) chunk = left;
    console.pending.insert(console.pending.end(), stream, stream + chunk);
    console.bytesIn += chunk;
    stream += chunk;
    Drain(console, false);
    if (i == controls || (control[i] & 0x80) != 0) Drain(console, true);
  }
  Check(console.pending.empty(), "bytes left after the last wait");
  Check(console.keysOut <= console.bytesIn, "more keys than bytes");
  return 0;
}
