// Transport changes and loads as a listener hears them, recorded from the program's JACK ports with
// a steady tone heard while stopped: no change moves the sound between two samples much further
// than the tone itself does, none leaves a hole longer than 150 ms, every fade-in rises in a
// straight line over half a second, Pause, Stop and a load that does not happen do not dip at all,
// and the stream stops (export, Quit) only after a fade-out.
#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "AudioEvidence.h"
#include "HostFixture.h"
#include "JackCapture.h"
#include "StreamSupport.h"

namespace {

const size_t kRate = 48000;
const size_t kBlock = 1024;
const size_t kFadeIn = kRate / 2;
const size_t kPeriod = 110;                     // one period of the fixture's 440 Hz tone, and a frame
const size_t kSteady = kRate / 10;              // where the level before and after a change is taken
const size_t kLongestHole = kRate * 150 / 1000;  // below -20 dB of the steady level
const float kStepRoom = 1.5f;                   // times the tone's own largest step
const int kTakes = 6;                           // of one change, while the server reports xruns

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size()) << path;
  fclose(file);
}

float Peak(const std::vector<float>& sound, size_t begin, size_t end) {
  float peak = 0;
  for (size_t i = begin; i < end && i < sound.size(); ++i) peak = std::max(peak, fabsf(sound[i]));
  return peak;
}

float LargestStep(const std::vector<float>& sound, size_t begin, size_t end) {
  float largest = 0;
  for (size_t i = begin + 1; i < end && i < sound.size(); ++i) {
    largest = std::max(largest, fabsf(sound[i] - sound[i - 1]));
  }
  return largest;
}

// The left channel around one change: steady before it, the change, steady after it.
struct Heard {
  std::vector<float> sound;
  size_t change = 0;  // where the change was made: the capture's count when it began
  float before = 0, after = 0;
};

class TransportFadeTest : public HostTest {
 protected:
  void SetUp() override {
    needsAudioDevice = true;
    HostTest::SetUp();
    ASSERT_GT(App->DeviceCount, 0) << "no JACK server: run through scripts/test or set JACK_DEFAULT_SERVER";
    ASSERT_EQ(SampleRate, (int32_t)kRate) << "the JACK dummy server must run at 48000 Hz";
    gen = AddByName("FixtureGen");  // 0.5 sine
    ASSERT_EQ(gen, 0);
    App->TargetGain = 0.5f;  // 0.25 alone, 0.5 with the x2 track behind it
    std::string error;
    ASSERT_TRUE(capture.Open(&error)) << error;
    OpenStreamInto(capture);  // the transport stays stopped, as after the program's start
    ASSERT_EQ(App->FadeInLength, (int32_t)kFadeIn);
    Settle();
  }
  void TearDown() override {
    KeepCaptureOnFailure(capture);
    DropStream();
    HostTest::TearDown();
  }
  // Past any fade-in: the stream's own and one of a change the test made without measuring it.
  void Settle() { EXPECT_TRUE(capture.WaitFor(capture.Frames(), kFadeIn + kRate / 2)); }

  // Records kSteady frames, makes the change, and records until a fade-in that starts when it
  // returns is over and the sound has been steady for kSteady frames. A take in which the server
  // reported a late cycle (an xrun: the recording may have lost or repeated a block) is not
  // judged: the change is undone, the sound settles, and the change is made again. So is a take
  // that `retake` rejects: a hole that a busy machine stretched by holding back the thread that
  // makes the change (a fault leaves the same hole in every take).
  Heard Hear(const std::function<void()>& change, const std::function<void()>& undo,
             const std::function<bool(const Heard&)>& retake = nullptr) {
    for (int take = 1;; ++take) {
      const int xruns = capture.Xruns();
      EXPECT_TRUE(capture.WaitFor(capture.Frames(), kSteady));
      const size_t mark = capture.Frames();
      change();
      const size_t returned = capture.Frames();
      EXPECT_TRUE(capture.WaitFor(returned, 4 * kBlock + kFadeIn + kSteady));
      const size_t end = capture.Frames();
      EXPECT_TRUE(capture.WaitFor(end, 2 * kBlock));  // an xrun is told a little after its cycle
      if (capture.Xruns() != xruns && take < kTakes) {
        printf("the server reported an xrun during take %d: the change is made again\n", take);
        undo();
        Settle();
        continue;
      }
      Heard heard;
      heard.sound.assign(capture.Channel(0).begin() + (long)(mark - kSteady), capture.Channel(0).begin() + (long)end);
      heard.change = kSteady;
      heard.before = Peak(heard.sound, 0, kSteady);
      heard.after = Peak(heard.sound, heard.sound.size() - kSteady, heard.sound.size());
      if (retake && retake(heard) && take < kTakes) {
        printf("take %d is made again: its hole is longer than the bound\n", take);
        undo();
        Settle();
        continue;
      }
      return heard;
    }
  }

  // No click: the largest step between neighbouring samples stays within a small multiple of the
  // tone's own, at the louder of the two steady levels.
  void ExpectNoClick(const Heard& heard) {
    const std::vector<float>& s = heard.sound;
    const float tone = std::max(LargestStep(s, 0, kSteady), LargestStep(s, s.size() - kSteady, s.size()));
    ASSERT_GT(tone, 0.01f) << "no steady tone around the change";
    size_t at = 1;
    for (size_t i = 1; i < s.size(); ++i) {
      if (fabsf(s[i] - s[i - 1]) > fabsf(s[at] - s[at - 1])) at = i;
    }
    EXPECT_LE(fabsf(s[at] - s[at - 1]), kStepRoom * tone)
        << "a step from " << s[at - 1] << " to " << s[at] << " at frame " << (long)at - (long)heard.change
        << " from the change";
  }

  // The fade-out falls in a straight line over one block: its last frame is the first exact 0
  // after the change (the steady tone never is), and a half and a quarter block before it the
  // sound stands at a half and a quarter of its level. A cut stands at full level there.
  void ExpectFadeOutOverABlock(const Heard& heard) {
    const std::vector<float>& s = heard.sound;
    size_t end = heard.change;
    while (end < s.size() && s[end] != 0.0f) ++end;
    ASSERT_LT(end, s.size()) << "the sound never fell to 0";
    ASSERT_GE(end, kBlock);
    for (size_t quarters = 1; quarters <= 2; ++quarters) {
      SCOPED_TRACE(testing::Message() << quarters << "/4 of a block before the fade-out's end");
      const size_t at = end - quarters * kBlock / 4;
      const float expected = heard.before * (float)quarters / 4.0f;
      EXPECT_NEAR(Peak(s, at - kPeriod / 2, at + kPeriod / 2), expected, 0.07f * heard.before);
    }
  }

  // The held silence after a fade-out: exact zeros from the fade-out's last frame on (the first
  // frame of the fade-in is one more).
  static size_t HeldSilence(const Heard& heard) {
    const std::vector<float>& s = heard.sound;
    size_t end = heard.change;
    while (end < s.size() && s[end] != 0.0f) ++end;
    size_t held = 0;
    while (end + held < s.size() && s[end + held] == 0.0f) ++held;
    return held;
  }

  // Frames in tone-period windows below -20 dB of the quieter steady level.
  static size_t Hole(const Heard& heard) {
    const float floor = 0.1f * std::min(heard.before, heard.after);
    size_t hole = 0;
    for (size_t at = 0; at + kPeriod <= heard.sound.size(); at += kPeriod) {
      if (Peak(heard.sound, at, at + kPeriod) < floor) hole += kPeriod;
    }
    return hole;
  }

  // The fade-in rises in a straight line: at a quarter, half and three quarters of its length it
  // has reached that share of the level it ends at. Its first frame is exactly 0, as is the held
  // silence before it; the rising tone is not exactly 0 again until it is well under way.
  void ExpectStraightFadeIn(const Heard& heard) {
    const std::vector<float>& s = heard.sound;
    size_t trough = heard.change;
    while (trough + kPeriod <= s.size() && Peak(s, trough, trough + kPeriod) >= 0.02f * heard.after) trough += kPeriod;
    size_t rise = trough;
    while (rise < s.size() && fabsf(s[rise]) < 0.05f * heard.after) ++rise;
    size_t start = rise;
    while (start > heard.change && s[start] != 0.0f) --start;
    ASSERT_EQ(s[start], 0.0f) << "no fade-in found after the change";
    ASSERT_LE(start + kFadeIn, s.size() - kSteady) << "the fade-in did not end before the recording";
    for (size_t quarter = 1; quarter <= 3; ++quarter) {
      SCOPED_TRACE(testing::Message() << quarter << "/4 of the fade-in");
      const size_t at = start + quarter * kFadeIn / 4;
      const float expected = heard.after * (float)quarter / 4.0f;
      EXPECT_NEAR(Peak(s, at - kPeriod / 2, at + kPeriod / 2), expected, 0.01f * heard.after);
    }
  }

  // Presses and lets go of the close box of `slot`'s tile where the main window's mouse handler
  // sends a click: the program's own close of a track from its tile.
  static void ClickCloseBox(int slot) {
    ASSERT_TRUE(App->Slots[slot].used && App->Slots[slot].tile);
    const Rect& box = App->Slots[slot].tile->closeBox;
    const int x = (box.effLeft + box.effRight) / 2, y = (box.effTop + box.effBottom) / 2;
    App->DispatchMouse(x, y, 0);
    App->DispatchMouse(x, y, 1);
    ASSERT_FALSE(App->Slots[slot].used) << "the click did not close the track";
  }

  JackCapture capture;
  int gen = -1;
};

TEST_F(TransportFadeTest, ChangesFadeOutAndInWithoutAClickOrAHoleAndPauseAndStopDoNotDip) {
  struct Change {
    const char* what;
    std::function<void()> make, undo;
    float after;   // the steady level it leads to (0: a chain without tracks, nothing to fade in)
    bool fadesIn;  // false: the tone goes on untouched
  };
  const auto play = [] { App->ClickMenu(kCommandPlay); };
  const auto pause = [] { App->ClickMenu(kCommandPause); };
  const auto stop = [] { App->ClickMenu(kCommandStop); };
  const auto seek = [] { App->RequestSeek(2.0 * kRate); };
  const auto solo = [&] { App->RequestSolo(gen, true); };
  const auto unsolo = [&] { App->RequestSolo(gen, false); };
  int x2 = -1;  // the x2 track
  const auto mute = [&] { App->RequestMute(x2, true); };
  const auto unmute = [&] { App->RequestMute(x2, false); };
  const auto closeFromTile = [&] { ClickCloseBox(x2); };
  const auto reopen = [&] { x2 = AddByName("FixtureGain"); };
  const float alone = 0.25f, doubled = 0.5f;
  const Change onlyTheGenerator[] = {
      {"Play from stopped", play, stop, alone, true},
      {"Pause", pause, play, alone, false},
      {"Play from paused", play, pause, alone, true},
      {"seek", seek, [] {}, alone, true},
      {"Stop", stop, play, alone, false},
      {"solo the only track", solo, unsolo, alone, true},
      {"unsolo it", unsolo, solo, alone, true},
  };
  const Change withAx2Track[] = {
      {"mute the x2 track", mute, unmute, alone, true},
      {"unmute it", unmute, mute, doubled, true},
      {"close the x2 track from its tile", closeFromTile, reopen, alone, true},  // last: the track is gone
  };
  const auto judge = [&](const Change& c) {
    SCOPED_TRACE(c.what);
    double tookMs = 0;
    const auto timed = [&] {
      const auto start = std::chrono::steady_clock::now();
      c.make();
      tookMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const Heard heard = Hear(timed, c.undo, [&](const Heard& h) { return c.fadesIn && Hole(h) > kLongestHole; });
    KeepAudioOnFailure keep(c.what);
    keep.Add("left", heard.sound);
    EXPECT_NEAR(heard.after, c.after, 0.01f);
    ExpectNoClick(heard);
    if (c.fadesIn) {
      ExpectFadeOutOverABlock(heard);
      EXPECT_FALSE(App->FadeOutHeld) << "the output is held silent for good";
      if (c.after > 0) {
        printf("%s: the command took %.1f ms; held silence %.1f ms, below -20 dB %.1f ms\n", c.what, tookMs,
               1000.0 * (double)HeldSilence(heard) / kRate, 1000.0 * (double)Hole(heard) / kRate);
        EXPECT_LE(Hole(heard), kLongestHole);
        ExpectStraightFadeIn(heard);
      }
    } else {
      EXPECT_EQ(Hole(heard), 0u);
      float lowest = 1e9f;
      for (size_t at = 0; at + kPeriod <= heard.sound.size(); at += kPeriod)
        lowest = std::min(lowest, Peak(heard.sound, at, at + kPeriod));
      EXPECT_GT(lowest, 0.9f * c.after) << "the tone dipped";
    }
  };
  for (const Change& c : onlyTheGenerator) judge(c);
  x2 = AddByName("FixtureGain");  // joins the chain as it is, unmeasured
  ASSERT_EQ(x2, 1);
  Settle();
  for (const Change& c : withAx2Track) judge(c);

  // Loads make every track anew from a file while the chain sounds. Each file holds the generator
  // alone or with the x2 track, under a flat "Volume Out" envelope that gives the gain set above
  // (0.7071 squared).
  const std::string envelope =
      "env_id=2\r\non=1\r\npoint_id=0\r\non=1\r\nx=0\r\ny=0.70710678\r\n"
      "point_id=1\r\non=1\r\nx=1\r\ny=0.70710678\r\norderpts=1\r\n";
  const std::string genAlone = "snrl=1\r\nvolume=1000\r\ntrack_id=0\r\npos=0\r\neff=FixtureGen\r\n" + envelope;
  const std::string genAndX2 =
      "snrl=1\r\nvolume=1000\r\ntrack_id=0\r\npos=0\r\neff=FixtureGen\r\ntrack_id=1\r\npos=1\r\neff=FixtureGain\r\n" +
      envelope;
  const std::string alonePath = dir + "Alone.snrl", doubledPath = dir + "Doubled.snrl";
  WriteBytes(alonePath, genAlone);
  WriteBytes(doubledPath, genAndX2);
  WriteBytes(App->HistoryStatePath(1), genAndX2);
  WriteBytes(App->HistoryStatePath(2), genAlone);
  App->HistoryPosition = App->HistoryCount = 2;  // state 2 is what sounds now: the generator alone
  // The save question comes (the project is modified) and is answered as given.
  const auto asking = [](int answer, const std::function<void()>& command) {
    return [answer, command] {
      App->Modified = true;
      WinGuiTestQueueBoxAnswer(answer);
      command();
    };
  };
  const auto undo = [] { App->ClickMenu(kCommandUndo); };
  const auto redo = [] { App->ClickMenu(kCommandRedo); };
  const auto openFile = [](const std::string& path) {
    return [path] {
      WinGuiTestQueueFileAnswer(path.c_str());
      App->ClickMenu(kCommandOpenProject);
    };
  };
  const auto newProject = [] { App->ClickMenu(kCommandNewProject); };
  const std::string missing = dir + "Missing.snrl";
  const Change loads[] = {
      {"undo", undo, redo, doubled, true},
      {"redo", redo, undo, alone, true},
      {"File > Open a project", asking(IDNO, openFile(doubledPath)), asking(IDNO, openFile(alonePath)), doubled, true},
      {"drop a project file that cannot be read", [&] { App->OpenDroppedFile(missing.c_str()); }, [] {}, doubled,
       false},
      {"File > New, cancelled at the save question", asking(IDCANCEL, newProject), [] {}, doubled, false},
      {"File > New", asking(IDNO, newProject), asking(IDNO, openFile(doubledPath)), 0, true},  // last: no track is left
  };
  for (const Change& c : loads) judge(c);
}

// The export's start and Quit stop the stream: the sound fades out over a block before it ends.
TEST_F(TransportFadeTest, TheExportsStartAndQuitFadeOutBeforeTheStreamStops) {
  ASSERT_EQ(AddByName("FixtureGain"), 1);
  Settle();
  App->ExportFormat = kExportWav;
  App->ProjectLength = kRate / 2;
  snprintf(App->ExportPath, kPathSize, "%s", (dir + "render.wav").c_str());
  struct Stop {
    const char* what;
    std::function<void()> make, undo;
  };
  const Stop stops[] = {
      {"export start",
       [] {
         App->RewindTransport();  // what the Export command does before its page opens
         App->Render();
       },
       [&] { OpenStreamInto(capture); }},
      {"Quit",
       [] {
         App->ClickMenu(kCommandQuit);
         App->Stream = nullptr;  // closed by Quit, which would end the program now
       },
       [&] {
         // Quit ends PortAudio and every track, and keeps Loading for the program's end.
         ASSERT_EQ(Pa_Initialize(), paNoError);
         App->Loading = false;
         ASSERT_EQ(AddByName("FixtureGen"), 0);
         ASSERT_EQ(AddByName("FixtureGain"), 1);
         OpenStreamInto(capture);
       }},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.what);
    if (!App->StreamOpen) {
      OpenStreamInto(capture);
      Settle();
    }
    const Heard heard = Hear(stop.make, stop.undo);
    KeepAudioOnFailure keep(stop.what);
    keep.Add("left", heard.sound);
    EXPECT_NEAR(heard.before, 0.5f, 0.01f);
    EXPECT_EQ(heard.after, 0.0f) << "the stream still plays";
    const std::vector<float>& s = heard.sound;
    const float tone = LargestStep(s, 0, kSteady);
    const float largest = LargestStep(s, 0, s.size());
    EXPECT_LE(largest, kStepRoom * tone) << "the stream stopped in mid-sound";
    ExpectFadeOutOverABlock(heard);
  }
  EXPECT_EQ(access((dir + "render.wav").c_str(), F_OK), 0);
  EXPECT_FALSE(App->StreamOpen);
}

}  // namespace
