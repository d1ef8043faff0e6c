// The Settings and About pages driven as the user drives them.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DialogsFixture.h"
#include "Drawing.h"
#include "FileAssociation.h"
#include "Helpers.h"
#include "WinShell.h"

namespace {

// Drives the two dialog pages through real window messages and checks what the user would see and
// what the program keeps. Each test opens a page with RunPage, whose callback runs while the page
// is up; code after it sees the state left once the page has closed. Results are read from the
// controls, the status bar text, the shared App fields and globals, and the settings file on disk.
// Because that state outlives a test, the fixtures swap in their own values first and put back
// what they saved. Calls to the shell are recorded rather than carried out.
std::vector<std::string> shell_calls;
// Stands in for ShellExecute: each call becomes one "verb file show" string, with null arguments
// as empty text. The result is above 32 because ShellExecute reports success that way.
HINSTANCE CaptureShell(LPCSTR verb, LPCSTR file, int show) {
  shell_calls.push_back(std::string(verb ? verb : "") + " " + (file ? file : "") + " " + std::to_string(show));
  return (HINSTANCE)(uintptr_t)42;
}

}  // namespace

// Three made-up output devices (indices no real device has, so a restart fails the same way
// everywhere) and five rates.
class SettingsPage : public DialogsTest {
 public:
  // The base fixture runs first, then the App fields are saved before anything is replaced. Only
  // the pointers of the device arrays are saved, since those arrays are swapped and not written
  // to.
  void SetUp() override {
    DialogsTest::SetUp();
    saved_names = App->DeviceNames;
    saved_index = App->DeviceIndex;
    saved_count = App->DeviceCount;
    saved_rate_count = App->RateCount;
    saved_rate_index = App->RateIndex;
    // Unlike the device lists, the rate texts are an array inside App that is overwritten in
    // place, so their contents have to be copied.
    memcpy(saved_rates, App->RateTexts, sizeof(saved_rates));
    static const char* const kNames[3] = {"Alpha Out", "Beta Out", "Gamma Out"};
    for (int i = 0; i < 3; ++i) {
      snprintf(names[i], kDeviceNameSize, "%s", kNames[i]);
      name_rows[i] = names[i];
    }
    App->DeviceNames = name_rows;
    App->DeviceIndex = device_index;
    App->DeviceCount = 3;
    static const char* const kRates[5] = {"22050", "44100", "48000", "96000", "192000"};
    for (int i = 0; i < 5; ++i) snprintf(App->RateTexts[i], kRateTextSize, "%s", kRates[i]);
    App->RateCount = 5;
    App->RateIndex = 2;
    // This is the index of row 1 in device_index, so the device list must open with its second row
    // selected.
    App->OutputDevice = 9998;
    BlockSize = 1024;
    settings = dir + "x64/settings.ini";
  }
  // App must stop pointing at names, name_rows and device_index before this fixture is destroyed,
  // because they are its members. The base fixture is torn down last, with the original lists
  // already back.
  void TearDown() override {
    App->DeviceNames = saved_names;
    App->DeviceIndex = saved_index;
    App->DeviceCount = saved_count;
    App->RateCount = saved_rate_count;
    App->RateIndex = saved_rate_index;
    memcpy(App->RateTexts, saved_rates, sizeof(saved_rates));
    WinShellSetExecuteHook(nullptr);
    DialogsTest::TearDown();
  }

  char names[3][kDeviceNameSize];
  // App takes the device names as an array of pointers, so each entry here points at the matching
  // row of names.
  char* name_rows[3];
  // Parallel to names: a list row is translated to the device index at the same position, so
  // picking row 2 selects 9999.
  int32_t device_index[3] = {9997, 9998, 9999};
  char** saved_names;
  int32_t* saved_index;
  int32_t saved_count, saved_rate_count, saved_rate_index;
  char saved_rates[kRateTextCount][kRateTextSize];
  std::string settings;
};

TEST_F(SettingsPage, ShowsTheCurrentValuesInTheControlsOfItsTable) {
  Tempo = 133;
  // The volume is held in tenths of a percent: 777 must appear as 77.7 in its edit box.
  DefaultVolume = 777;
  DefaultDuration = 600;
  HistoryHold = 1024;
  App->StartOption = 1;
  App->AllowSend = true;
  App->Associate = true;  // remembered, but nothing is registered
  RunPage(kPageSettings, [&](HWND dialog) {
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 306);
    char title[32];
    GetWindowTextA(dialog, title, sizeof(title));
    EXPECT_STREQ(title, "Settings");
    // The order matters, because the controls are compared by position in the list. Labels carry
    // the id -1, so only position tells them apart.
    const std::vector<ControlView> expected = {
        {"button", -1, "", 5, 5, 390, 290, true, true},
        {"static", -1, "Choose Audio Device:", 14, 33, 370, 20, true, true},
        {"combobox", 0, "", 14, 53, 370, 92, true, true},
        {"static", -1, "Sample Rate:", 14, 88, 75, 15, true, true},
        {"combobox", 1, "", 118, 84, 266, 138, true, true},
        {"static", -1, "Tempo:", 14, 119, 92, 15, true, true},
        {"edit", 2, "133", 118, 115, 45, 23, true, true},
        {"static", -1, "BPM", 168, 119, 40, 15, true, true},
        {"static", -1, "Default Volume:", 222, 119, 86, 15, true, true},
        {"edit", 5, "77.7", 320, 115, 45, 23, true, true},
        {"static", -1, "%", 370, 119, 20, 15, true, true},
        {"static", -1, "Default Duration:", 14, 150, 92, 15, true, true},
        {"edit", 4, "600", 118, 146, 45, 23, true, true},
        {"static", -1, "sec", 168, 150, 40, 15, true, true},
        {"static", -1, "History Hold:", 222, 150, 86, 15, true, true},
        {"edit", 3, "1024", 320, 146, 45, 23, true, true},
        {"static", -1, "Start Width:", 14, 183, 88, 15, true, true},
        {"combobox", 6, "", 118, 177, 266, 69, true, true},
        {"button", 7, "Associate the files with the .snrl extension", 15, 211, 370, 20, true, true},
        {"static", 7, "to open them with Sonorel", 14, 234, 370, 20, true, true},
        {"button", 8, "Allow to send errors data to our site", 15, 253, 370, 20, true, true},
    };
    const std::vector<ControlView> shown = Controls(dialog);
    // A wrong count ends the callback here, since the loop below indexes both lists by the
    // expected size.
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const ControlView& a = shown[i];
      const ControlView& b = expected[i];
      // The two trailing flags of each expected row are not part of this comparison; only kind,
      // id, text and rectangle are.
      EXPECT_TRUE(a.kind == b.kind && a.id == b.id && a.text == b.text && a.x == b.x && a.y == b.y &&
                  a.width == b.width && a.height == b.height)
          << i << ": " << a.kind << " " << a.id << " '" << a.text << "' " << a.x << "," << a.y << " " << a.width << "x"
          << a.height;
    }
    EXPECT_EQ(Selection(dialog, 0), 1) << "the row of the device in use";
    EXPECT_EQ(Selection(dialog, 1), 2);
    EXPECT_EQ(Selection(dialog, 6), 1);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 7), (UINT)BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 8), (UINT)BST_CHECKED);
  });
  // The field was set to true above, so false here shows that building the page overwrote it.
  EXPECT_FALSE(App->Associate) << "refreshed from the registration";
  EXPECT_STREQ(bar->text, "standby");
}

TEST_F(SettingsPage, WithoutDevicesOnlyThePlaceholderIsListed) {
  // The placeholder sits in row 0 although the device count is zero. The list must still show
  // exactly that one row.
  snprintf(names[0], kDeviceNameSize, "%s", "no output device");
  App->DeviceCount = 0;
  App->OutputDevice = -1;
  RunPage(kPageSettings, [&](HWND dialog) {
    const std::vector<ControlView> shown = Controls(dialog);
    ASSERT_GE(shown.size(), 3u);
    // With no devices there is no device label or rate list, so the device list moves up to second
    // place and takes the position the rate list has otherwise.
    EXPECT_EQ(shown[1].kind, "combobox");
    EXPECT_EQ(shown[1].id, 0);
    EXPECT_EQ(shown[1].x, 118);
    EXPECT_EQ(shown[1].y, 84);
    EXPECT_EQ(shown[1].width, 266);
    // The height follows the number of rows as (rows + 1) * 23: one row gives 46, the three
    // devices give 92 and the five rates give 138.
    EXPECT_EQ(shown[1].height, 46);
    EXPECT_EQ(shown[2].text, "Tempo:");
    EXPECT_EQ(GetDlgItem(dialog, 1), nullptr) << "no rate list";
    EXPECT_EQ(SendDlgItemMessageA(dialog, 0, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(Selection(dialog, 0), 0);
    // The old file is removed first, so finding it afterwards proves that this choice wrote it.
    unlink(settings.c_str());
    WinGuiTestChooseItem(GetDlgItem(dialog, 0), 0);
    EXPECT_EQ(App->OutputDevice, -1);
    EXPECT_FALSE(App->AudioRestart);
    EXPECT_STREQ(bar->text, "standby");
    WaitForFileWrites();
    EXPECT_TRUE(FileExists(settings)) << "written all the same";
  });
}

// The steps share one open page and build on each other: "tempo again" expects no change only
// because the step before it left 90. Adding, removing or moving a step can therefore alter what
// later ones should expect.
TEST_F(SettingsPage, EachCommandAppliesAtOnceAndRewritesTheSettingsFile) {
  Tempo = 120;
  HistoryHold = 1024;
  DefaultDuration = 600;
  DefaultVolume = 777;
  App->StartOption = 0;
  App->AllowSend = false;
  struct Step {
    const char* label;
    int id;
    const char* typed;  // edit boxes; null for lists and check boxes
    int row;            // list row; check boxes: clicked when 1
    const char* status; // null: nothing posted
    // True for commands that alter the project: they set App->Modified and add exactly one history
    // state. The others are program settings and must do neither.
    bool changes;
    std::function<bool()> holds;
  };
  // Volumes are scaled by ten, rounded and limited to 0..1000: 7.77 gives 77.7 and is stored as
  // 78, 150 is cut to 1000. Typing 150 again still posts a status although the stored value stays
  // 1000, while 0.04 rounds to the 0 already held and posts nothing. For the duration, "30x" is
  // read up to the first character that is no digit.
  const Step steps[] = {
      {"same device", 0, nullptr, 1, nullptr, false, [] { return App->OutputDevice == 9998 && !App->AudioRestart; }},
      {"other device", 0, nullptr, 2, "audio device changed", false,
       [] { return App->OutputDevice == 9999 && App->AudioRestart; }},
      {"tempo", 2, "90", 0, "tempo changed", true, [] { return Tempo == 90; }},
      {"tempo again", 2, "90", 0, nullptr, false, [] { return Tempo == 90; }},
      {"tempo cleared", 2, "", 0, nullptr, false, [] { return Tempo == 90; }},
      {"tempo zero", 2, "0", 0, "tempo changed", true, [] { return Tempo == 0; }},
      {"hold", 3, "5", 0, "hold history changed", true, [] { return HistoryHold == 5; }},
      {"duration", 4, "30x", 0, "default duration changed", false, [] { return DefaultDuration == 30 && Duration == 600; }},
      {"volume decimals", 5, "7.77", 0, "default volume changed", false, [] { return DefaultVolume == 78; }},
      {"volume above", 5, "150", 0, "default volume changed", false, [] { return DefaultVolume == 1000; }},
      {"volume above again", 5, "150", 0, "default volume changed", false, [] { return DefaultVolume == 1000; }},
      {"volume below", 5, "-3", 0, "default volume changed", false, [] { return DefaultVolume == 0; }},
      {"volume word", 5, "loud", 0, nullptr, false, [] { return DefaultVolume == 0; }},
      {"volume rounds to same", 5, "0.04", 0, nullptr, false, [] { return DefaultVolume == 0; }},
      {"start", 6, nullptr, 1, "start option changed", false, [] { return App->StartOption == 1; }},
      {"start unchanged", 6, nullptr, 1, "start option changed", false, [] { return App->StartOption == 1; }},
      {"allow", 8, nullptr, 1, "allow to send errors data to our site", false, [] { return App->AllowSend; }},
      {"deny", 8, nullptr, 1, "deny to send errors data to our site", false, [] { return !App->AllowSend; }},
  };
  RunPage(kPageSettings, [&](HWND dialog) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.label);
      // The status text, the modified flag and the history count are reset or noted before each
      // command, so whatever differs afterwards comes from this step alone. A step without a
      // status must leave "standby" standing.
      Post("standby");
      App->Modified = false;
      const int states = App->HistoryCount;
      unlink(settings.c_str());
      HWND control = GetDlgItem(dialog, s.id);
      // The kind of input follows from the step: typed text for edit boxes, a click for the check
      // box, and a row choice for the lists.
      if (s.typed) WinGuiTestTypeText(control, s.typed);
      else if (s.id == 8) WinGuiTestClickButton(control);
      else WinGuiTestChooseItem(control, s.row);
      EXPECT_TRUE(s.holds());
      EXPECT_STREQ(bar->text, s.status ? s.status : "standby");
      EXPECT_EQ(App->Modified, s.changes);
      EXPECT_EQ(App->HistoryCount, states + (s.changes ? 1 : 0));
      // The file is written in the background, so the check has to wait. It must appear even after
      // steps that change nothing, such as choosing the same device.
      WaitForFileWrites();
      EXPECT_TRUE(FileExists(settings));
    }
    // Only the last step's file is read. It must hold the end value of each setting: the volume,
    // for instance, is 0 after "volume below".
    const std::string written = ReadBytes(settings);
    for (const char* line : {"device=9999\r\n", "def_duration=30\r\n", "def_volume=0\r\n", "start=1\r\n",
                             "allow_send=0\r\n", "history_hold=5\r\n"}) {
      EXPECT_NE(written.find(line), std::string::npos) << line;
    }
    // A focus change of a box is a command of its own: the file is written again.
    unlink(settings.c_str());
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(2, EN_KILLFOCUS), (LPARAM)GetDlgItem(dialog, 2));
    WaitForFileWrites();
    EXPECT_TRUE(FileExists(settings));
    // Empties the record of message boxes, so the one checked after the page closes can only come
    // from closing it.
    WinGuiTestClearBoxes();
  });
  // The device change restarts the output as the page closes: here the new device fails to open.
  EXPECT_FALSE(App->AudioRestart);
  // The restart flag raised by the "other device" step stays set until the page closes. The
  // restart then clears it, and the failed open shows a single message box.
  EXPECT_EQ(Boxes(), std::vector<std::string>{kOpenFailure});
}

// Position and length are counted in samples, so a new rate must rescale both to keep the same
// time: at 44100, 2.5 seconds is 110250 samples and 600 seconds is 26460000.
TEST_F(SettingsPage, RateChangeMovesBlockSizePositionAndLength) {
  struct Case {
    int row;
    int rate;
    int block;
    bool restarts;
  };
  // The cases run in order on one page. Row 0 comes twice to show that choosing the current rate
  // restarts nothing, and row -1, no selection, must keep the rate of the case before.
  const Case cases[] = {
      {1, 44100, 1024, true}, {3, 96000, 2048, true}, {4, 192000, 3072, true},
      {0, 22050, 512, true},  {0, 22050, 512, false}, {-1, 22050, 512, false},
  };
  Duration = 600;
  App->PositionSeconds = 2.5f;
  RunPage(kPageSettings, [&](HWND dialog) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "row " << c.row);
      App->AudioRestart = false;
      // An impossible value, so the check below can tell that the choice set the field anew.
      App->MinBuffers = -5;
      Post("standby");
      const int states = App->HistoryCount;
      WinGuiTestChooseItem(GetDlgItem(dialog, 1), c.row);
      EXPECT_EQ(SampleRate, c.rate);
      EXPECT_EQ(BlockSize, c.block);
      EXPECT_EQ(App->PlayPosition, 2.5 * c.rate);
      EXPECT_EQ(App->ProjectLength, 600.0 * c.rate);
      EXPECT_EQ(App->AudioRestart, c.restarts);
      EXPECT_STREQ(bar->text, c.restarts ? "audio sample rate changed" : "standby");
      EXPECT_EQ(App->HistoryCount, states + (c.restarts ? 1 : 0));
      // This also covers the second choice of row 0: the buffer minimum is set again even when
      // nothing restarts. Without a selection neither field is checked.
      if (c.row >= 0) {
        EXPECT_GE(App->MinBuffers, 2);
        EXPECT_EQ(App->RateIndex, c.row);
      }
    }
    // A flag still set when the page closes would restart the output, which this test does not
    // want.
    App->AudioRestart = false;
  });
  // Both are globals the fixture does not put back after a test, so the rate and block size in use
  // before the cases are set here.
  SampleRate = 48000;
  BlockSize = 1024;
}

TEST_F(SettingsPage, AssociationBoxRegistersAndRemoves) {
  struct Step {
    const char* label;
    const char* dataHome;  // null: the scratch folder
    const char* status;
    bool associated;        // App->Associate after
    bool registered;        // the registration exists after
  };
  const std::string blocked = dir + "a-file/data";  // under a plain file: nothing can be written
  // The plain file has to exist before the steps run, because a folder cannot be created beneath
  // it.
  WriteBytes(dir + "a-file", "x");
  const Step steps[] = {
      {"tick", nullptr, ".snrl files have been associated", true, true},
      {"clear", nullptr, "file association has been disabled", false, false},
      {"tick, cannot write", blocked.c_str(), "cannot associate .snrl files", false, false},
      {"clear, nothing there", blocked.c_str(), "cannot disable file association", false, false},
  };
  // Each step opens a new page, so the box is built from the registration that the data folder of
  // that step holds.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    // The temporary string lives until the call returns, and setenv keeps its own copy, so passing
    // c_str() here is enough.
    setenv("XDG_DATA_HOME", s.dataHome ? s.dataHome : (dir + "xdg-data").c_str(), 1);
    RunPage(kPageSettings, [&](HWND dialog) {
      Post("standby");
      // The box shows the registration as it is, and a click turns it to the other state.
      if (std::string(s.label).compare(0, 5, "clear") == 0) CheckDlgButton(dialog, 7, BST_CHECKED);
      // The "clear" steps tick the box beforehand so that this click turns it off. The last step
      // needs that, since nothing is registered and its box would come up empty.
      WinGuiTestClickButton(GetDlgItem(dialog, 7));
      EXPECT_STREQ(bar->text, s.status);
      EXPECT_EQ(App->Associate, s.associated);
      EXPECT_EQ(FileAssociationRegistered(), s.registered);
    });
  }
  // Registered by someone else while the program runs: the page shows it when built again.
  setenv("XDG_DATA_HOME", (dir + "xdg-data").c_str(), 1);
  // Registers directly, without the page. App->Associate is still false from the last step, so it
  // can only become true by the page being built.
  ASSERT_TRUE(RegisterFileAssociation(dir.c_str(), "Sonorel_x64.exe"));
  RunPage(kPageSettings, [&](HWND dialog) { EXPECT_EQ(IsDlgButtonChecked(dialog, 7), (UINT)BST_CHECKED); });
  EXPECT_TRUE(App->Associate);
  ASSERT_TRUE(RemoveFileAssociation());
}

class AboutPage : public DialogsTest {
 public:
  // The hook is in place before a page opens, so a press on the link is recorded and starts no
  // browser. The image cache and back buffer are made only if they do not exist yet.
  void SetUp() override {
    DialogsTest::SetUp();
    shell_calls.clear();
    WinShellSetExecuteHook(CaptureShell);
    if (!Images) InitImageCache();
    if (!BackBuffer) {
      BackBufferCreate();
      own_back_buffer = true;
    }
  }
  void TearDown() override {
    if (own_back_buffer) BackBufferDelete();
    WinShellSetExecuteHook(nullptr);
    DialogsTest::TearDown();
  }
  // Set only when this fixture made the back buffer, so that TearDown leaves one made elsewhere
  // alone.
  bool own_back_buffer = false;
};

TEST_F(AboutPage, ShowsLogoVersionAndLink) {
  RunPage(kPageAbout, [&](HWND dialog) {
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 270);
    const std::vector<ControlView> shown = Controls(dialog);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].kind + " " + shown[0].text, "button ");
    EXPECT_EQ(shown[1].kind, "static");
    // The inner call finds the dialog's first child and the outer one the child after it, the same
    // control as shown[1]. The mask keeps the bits of the style that hold the static control's
    // type.
    EXPECT_EQ(GetWindowLongPtrA(FindWindowExA(dialog, FindWindowExA(dialog, nullptr, nullptr, nullptr), nullptr, nullptr),
                                GWL_STYLE) & 0x1F,
              SS_OWNERDRAW);
    EXPECT_EQ((std::vector<int>{shown[1].x, shown[1].y, shown[1].width, shown[1].height}),
              (std::vector<int>{21, 33, 358, 191}));
    EXPECT_EQ(shown[2].text, "Version 2.7");
    EXPECT_EQ(shown[3].id, 0);
    EXPECT_EQ(shown[3].text, kAboutLinkText);
    EXPECT_EQ((std::vector<int>{shown[3].x, shown[3].y, shown[3].width, shown[3].height}),
              (std::vector<int>{236, 245, 150, 18}));
  });
  EXPECT_TRUE(shell_calls.empty());
}

TEST_F(AboutPage, APressOnTheLinkOpensTheSite) {
  // Built in the same format CaptureShell uses, so the records can be compared as whole strings.
  const std::string opened = std::string("open ") + kAboutLinkAddress + " " + std::to_string(SW_SHOWNORMAL);
  RunPage(kPageAbout, [&](HWND dialog) {
    RECT link;
    GetWindowRect(GetDlgItem(dialog, 0), &link);
    struct Press {
      int x, y;
      UINT message;
      WPARAM keys;
      bool opens;
    };
    // The right and bottom edges count as inside, unlike with PtInRect. One pixel beyond the left
    // or bottom edge must miss, and a press whose key word names no button must do nothing even in
    // the middle of the link.
    const Press presses[] = {
        {link.left, link.top, WM_LBUTTONDOWN, MK_LBUTTON, true},  // edges included
        {link.right, link.bottom, WM_RBUTTONDOWN, MK_RBUTTON, true},
        {link.left - 1, link.top, WM_LBUTTONDOWN, MK_LBUTTON, false},
        {link.left + 5, link.bottom + 1, WM_LBUTTONDOWN, MK_LBUTTON, false},
        {link.left + 5, link.top + 5, WM_LBUTTONDOWN, 0, false},  // no key in the key-state word
    };
    for (const Press& p : presses) {
      SCOPED_TRACE(testing::Message() << p.x << "," << p.y << " keys " << p.keys);
      shell_calls.clear();
      // The cursor is set in screen coordinates and the message carries the same point in client
      // coordinates, so the two agree as they do for a real press.
      WinGuiTestSetCursor(p.x, p.y);
      POINT inside = {p.x, p.y};
      ScreenToClient(dialog, &inside);
      SendMessageA(dialog, p.message, p.keys, MAKELPARAM(inside.x, inside.y));
      EXPECT_EQ(shell_calls, p.opens ? std::vector<std::string>{opened} : std::vector<std::string>{});
    }
    // The link's own command opens it as well.
    shell_calls.clear();
    App->OnDialogCommand(17, 0, kAboutLinkText, 0);
    EXPECT_EQ(shell_calls, std::vector<std::string>{opened});
  });
  // The same press on another page does nothing.
  shell_calls.clear();
  RunPage(kPageSettings, [&](HWND dialog) {
    // On the About page this point would lie on the link, which spans 236 to 386 across and 245 to
    // 263 down.
    SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 250));
    App->OnDialogCommand(5, 0, "", 0);
  });
  EXPECT_TRUE(shell_calls.empty());
}

TEST_F(AboutPage, LogoIsDrawnOverTheMenuColour) {
  LICE_IBitmap* logo = Images->Get(1033);
  ASSERT_NE(logo, nullptr);
  // The buffer and the loops below are sized for exactly these dimensions.
  ASSERT_EQ(logo->getWidth(), 358);
  ASSERT_EQ(logo->getHeight(), 191);
  // Filled with a pattern, so pixels the page fails to draw show up as wrong colours.
  std::vector<uint32_t> pixels(358 * 191, 0x12345678);
  RunPage(kPageAbout, [&](HWND dialog) {
    HDC dc = WinGuiCreatePixelDC(pixels.data(), 358, 191, 358);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_STATIC;
    item.hDC = dc;
    item.rcItem = {0, 0, 358, 191};
    // Sends the owner-draw request by hand with a DC over the test's own buffer, so the result can
    // be read back pixel by pixel.
    SendMessageA(dialog, WM_DRAWITEM, 0, (LPARAM)&item);
    WinGuiDeletePixelDC(dc);
  });
  const COLORREF menu = GetSysColor(COLOR_MENU);
  // A COLORREF keeps red in its lowest byte while the pixels keep blue there, so the channels are
  // put in reverse order: 0x00C8D0D4 becomes 0xFFD4D0C8.
  const uint32_t background = 0xFF000000u | (GetRValue(menu) << 16) | (GetGValue(menu) << 8) | GetBValue(menu);
  // Each pixel is the logo mixed over the menu colour by the logo's own alpha.
  int opaque = 0, mixed = 0;
  for (int y = 0; y < 191; ++y) {
    for (int x = 0; x < 358; ++x) {
      const LICE_pixel source = LICE_GetPixel(logo, x, y);
      const uint32_t shown = pixels[y * 358 + x];
      const int alpha = (int)LICE_GETA(source);
      for (int shift : {16, 8, 0}) {
        const int s = (int)((source >> shift) & 0xFF), b = (int)((background >> shift) & 0xFF);
        // Alpha 0 gives the background and 255 the logo. In between, a logo value of 200 over 100
        // with alpha 51 gives 100 + 100 * 51 / 255 = 120.
        const int want = b + (s - b) * alpha / 255;
        // One step of difference is allowed per channel, since the drawing code may round the
        // division differently.
        ASSERT_NEAR((int)((shown >> shift) & 0xFF), want, 1) << x << "," << y << " shift " << shift;
      }
      if (alpha == 255) opaque += 1;
      else mixed += 1;
    }
  }
  // Makes sure the comparison met both solid and translucent or clear pixels; a fully opaque logo
  // would leave the blending untested.
  EXPECT_GT(opaque, 1000);
  EXPECT_GT(mixed, 50);
}
