// The soak run: q47-sim in polled mode in a pseudo-terminal for a long time,
// with keys sent now and then, each key's effect awaited on the screen, and
// the program's memory sampled. Not part of the test suite.
//
//   q47_soak [seconds [path-to-q47-sim]]     (default 600 s)
//
// Exit status 0 when every key's effect was seen, memory did not grow after
// the first minute (or the first half of a shorter run), and the program
// ended with status 0 leaving the terminal on its normal screen with the
// cursor shown.
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/screens.h"
#include "testing/temp_dir.h"

namespace {

constexpr Millis kSampleEvery{5000};

struct Sample {
  double seconds;
  MemoryUse use;
};

struct Soak {
  Term t;
  std::string dir;
  Clock::time_point start;
  Clock::time_point nextSample;
  std::vector<Sample> samples;
  std::mt19937 random{47};
  unsigned channel = 0, subChannel = 0, averaging = 1;
  int actions = 0;
  int keys = 0;
  bool failed = false;
};

double Seconds(const Soak& s) {
  return std::chrono::duration<double>(Clock::now() - s.start).count();
}

void SampleIfDue(Soak& s) {
  if (Clock::now() < s.nextSample) return;
  s.nextSample += kSampleEvery;
  s.samples.push_back({Seconds(s), ReadMemoryUse(s.t)});
}

// Waits for a screen condition, sampling memory meanwhile; on failure says
// what was awaited and shows the screen.
bool Await(Soak& s, const char* what, const std::function<bool(const Term&)>& done) {
  if (s.failed) return false;
  bool seen = WaitFor(s.t, [&](const Term& t) {
    SampleIfDue(s);
    return done(t);
  });
  if (!seen) {
    std::fprintf(stderr, "soak: at %.1f s, after %d actions: not seen: %s\n%s", Seconds(s),
                 s.actions, what, ScreenDump(s.t).c_str());
    s.failed = true;
  }
  return seen;
}

bool AwaitText(Soak& s, int column, int row, const std::string& text) {
  std::string what =
      "\"" + text + "\" at column " + std::to_string(column) + ", row " + std::to_string(row);
  int length = static_cast<int>(text.size());
  return Await(s, what.c_str(),
               [&](const Term& t) { return TextAt(t, column, row, length) == text; });
}

void Send(Soak& s, const std::string& bytes) {
  if (s.failed) return;
  s.keys += static_cast<int>(bytes.size());
  if (!WriteKeys(s.t, bytes)) {
    std::fprintf(stderr, "soak: writing keys failed\n");
    s.failed = true;
  }
}

void SendEscape(Soak& s) {
  if (s.failed) return;
  s.keys += 1;
  WriteEscape(s.t);
}

// Keeps taking output for a while, as a user watching the readings.
void Idle(Soak& s, Millis wait) {
  auto end = Clock::now() + wait;
  while (Clock::now() < end && !s.failed) {
    SampleIfDue(s);
    Pump(s.t, std::min(Millis{100}, std::chrono::duration_cast<Millis>(end - Clock::now())));
  }
}

bool AwaitHeader(Soak& s) {
  return AwaitText(s, 5, 3, ChannelText(s.channel)) &&
         AwaitText(s, 5, 4, SubChannelText(s.subChannel)) &&
         AwaitText(s, 43, 3, AveragingText(s.averaging)) && AwaitText(s, 1, 24, kHintLine);
}

bool AwaitReadingsAtLevel(Soak& s) {
  double level = LevelVolts(s.channel, s.subChannel);
  return Await(s, "readings at the input's level", [&](const Term& t) {
    return ReadingsAt(t, level, kLevelTolerance) && PanelShown(t);
  });
}

// A: one step up or down, then Enter or Escape; the header shows the value.
void Averaging(Soak& s) {
  Send(s, s.random() % 2 ? "A" : "a");
  if (!AwaitText(s, 1, 24, AveragingPrompt(s.averaging))) return;
  bool up = s.averaging == 1 || (s.averaging < 64 && s.random() % 2);
  Send(s, up ? "+" : "-");
  s.averaging = up ? s.averaging * 2 : s.averaging / 2;
  if (!AwaitText(s, 1, 24, AveragingPrompt(s.averaging))) return;
  if (s.random() % 2)
    Send(s, "\r");
  else
    SendEscape(s);
  AwaitHeader(s);
}

// C: a new channel; the readings move to its level and the extremes, kept
// across the change, span both inputs. Space then narrows them to the noise.
void ChannelThenSpace(Soak& s) {
  unsigned old = s.channel;
  s.channel = (s.channel + 1 + s.random() % 3) % 4;
  Send(s, s.random() % 2 ? "C" : "c");
  if (!AwaitText(s, 1, 24, "Enter channel ")) return;
  Send(s, std::to_string(s.channel));
  if (!AwaitHeader(s) || !AwaitReadingsAtLevel(s)) return;
  double span = std::fabs(LevelVolts(s.channel, s.subChannel) - LevelVolts(old, s.subChannel));
  if (!Await(s, "extremes spanning both channels", [&](const Term& t) {
        return PanelShown(t) && PanelValue(t, 16) > span - 2 * kLevelTolerance;
      }))
    return;
  Send(s, " ");
  double level = LevelVolts(s.channel, s.subChannel);
  Await(s, "extremes reset by Space", [&](const Term& t) {
    return PanelShown(t) && PanelValue(t, 16) < 2 * kLevelTolerance &&
           std::fabs(PanelValue(t, 14) - level) < kLevelTolerance;
  });
}

// E: a throw-away key, then the sub-channel as a line: one of 0 to 11,
// whose levels are steady on every channel (12 to 15 of channel 3 carry
// the test signals).
void SubChannel(Soak& s) {
  s.subChannel = (s.subChannel + 1 + s.random() % 11) % 12;
  Send(s, s.random() % 2 ? "E" : "e");
  if (!AwaitText(s, 1, 24, "Enter sub channel ")) return;
  Send(s, "x" + std::to_string(s.subChannel) + "\r");
  if (AwaitHeader(s)) AwaitReadingsAtLevel(s);
}

// Escape to the main menu and back into polled mode.
void MenuAndBack(Soak& s) {
  SendEscape(s);
  if (!Await(s, "the main menu", MainMenuShown)) return;
  Send(s, "2");
  if (!Await(s, "the polled screen", PolledScreenShown)) return;
  if (AwaitHeader(s)) AwaitReadingsAtLevel(s);
}

// An arrow key: only the header is redrawn, the readings go on.
void Arrow(Soak& s) {
  Send(s, "\x1b[A");
  Idle(s, Millis{200});
  std::string before = ReadingColumn(s.t);
  if (!Await(s, "readings going on", [&](const Term& t) {
        return PolledScreenShown(t) && ReadingColumn(t) != before && ReadingsShown(t);
      }))
    return;
  AwaitHeader(s);
}

void OneAction(Soak& s) {
  switch (s.actions++ % 5) {
    case 0:
      Averaging(s);
      break;
    case 1:
      ChannelThenSpace(s);
      break;
    case 2:
      SubChannel(s);
      break;
    case 3:
      MenuAndBack(s);
      break;
    default:
      Arrow(s);
      break;
  }
}

bool Begin(Soak& s, const std::string& program) {
  s.dir = MakeTempDir("q47-soak-");
  if (s.dir.empty() || !StartProgram(s.t, {program}, s.dir)) return false;
  s.start = Clock::now();
  s.nextSample = s.start + kSampleEvery;
  if (!AwaitText(s, 26, 11, "press any key to continue")) return false;
  Send(s, " ");
  if (!Await(s, "the main menu", MainMenuShown)) return false;
  Send(s, "2");
  return AwaitHeader(s) && AwaitReadingsAtLevel(s);
}

bool End(Soak& s) {
  SendEscape(s);
  if (!Await(s, "the main menu", MainMenuShown)) return false;
  SendEscape(s);
  if (!AwaitText(s, 1, 2, "Do you wish to save configuration (Y/N)? ")) return false;
  s.samples.push_back({Seconds(s), ReadMemoryUse(s.t)});
  Send(s, "N");
  if (!WaitExit(s.t)) {
    std::fprintf(stderr, "soak: the program did not end after N\n");
    return false;
  }
  bool restored = ExitStatus(s.t) == 0 && !s.t.altScreen && s.t.cursorVisible && LineModeOn(s.t);
  std::printf("end: exit status %d, %s screen, cursor %s, line mode %s\n", ExitStatus(s.t),
              s.t.altScreen ? "alternate" : "normal", s.t.cursorVisible ? "shown" : "hidden",
              LineModeOn(s.t) ? "on" : "off");
  return restored;
}

// Memory after the warm-up against the end; true when neither grew.
bool ReportMemory(const Soak& s, double warmUp) {
  const Sample* base = nullptr;
  for (const Sample& sample : s.samples) {
    if (base == nullptr && sample.seconds >= warmUp) base = &sample;
    if (static_cast<int>(sample.seconds) % 30 < 5 || &sample == &s.samples.back())
      std::printf("  %6.1f s  VmRSS %6ld kB  VmHWM %6ld kB\n", sample.seconds, sample.use.rssKb,
                  sample.use.hwmKb);
  }
  if (base == nullptr || s.samples.empty()) {
    std::printf("memory: too few samples\n");
    return false;
  }
  const Sample& last = s.samples.back();
  std::printf("memory: at %.0f s VmRSS %ld kB VmHWM %ld kB; at %.0f s VmRSS %ld kB VmHWM %ld kB\n",
              base->seconds, base->use.rssKb, base->use.hwmKb, last.seconds, last.use.rssKb,
              last.use.hwmKb);
  return last.use.rssKb <= base->use.rssKb && last.use.hwmKb <= base->use.hwmKb;
}

}  // namespace

int main(int argc, char** argv) {
  double duration = argc > 1 ? std::atof(argv[1]) : 600.0;
  std::string program = argc > 2 ? argv[2] : Q47_SIM_PATH;
  if (duration <= 0) {
    std::fprintf(stderr, "usage: %s [seconds [path-to-q47-sim]]\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  Soak s;
  std::printf("soak: %s for %.0f s\n", program.c_str(), duration);
  bool ok = Begin(s, program);
  std::uniform_int_distribution<int> pause(500, 3000);
  while (ok && !s.failed && Seconds(s) < duration) {
    Idle(s, Millis{pause(s.random)});
    OneAction(s);
  }
  ok = ok && !s.failed;
  bool ended = ok && End(s);
  std::printf("actions %d, keys %d, effects all seen: %s\n", s.actions, s.keys, ok ? "yes" : "no");
  bool memory = ReportMemory(s, std::min(60.0, duration / 2));
  std::printf("bytes from the program %llu\n", s.t.bytesRead);
  StopProgram(s.t);
  RemoveTempDir(s.dir);
  bool passed = ok && ended && memory;
  std::printf("soak %s\n", passed ? "passed" : "FAILED");
  return passed ? 0 : 1;
}
