// The real program under Xvfb and the JACK dummy server: tile buttons and a typed envelope value driven with
// xdotool, checked in the history states the program writes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string RunText(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  pclose(pipe);
  return out;
}

void Shell(const std::string& command) {
  if (system(command.c_str()) != 0) ADD_FAILURE() << command;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One run of the program from a private copy of the install folder, with the trace on.
struct Program {
  pid_t pid = -1;
  std::string folder, log;

  Program() {
    char pattern[] = "/tmp/sonorel-tiles-gui-XXXXXX";
    folder = mkdtemp(pattern);
    log = folder + "/run.log";
    Shell("cp -rL '" SONOREL_BIN_DIR "/.' '" + folder + "/'");
  }
  ~Program() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    Shell("rm -rf '" + folder + "'");
  }
  void Start(const std::string& file) {
    pid = fork();
    if (pid == 0) {
      freopen(log.c_str(), "w", stdout);
      dup2(fileno(stdout), 2);
      setenv("SONOREL_TRACE", "1", 1);
      setenv("XDG_DATA_HOME", (folder + "/xdg-data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (folder + "/xdg-config").c_str(), 1);
      const std::string exe = folder + "/Sonorel_x64";
      execl(exe.c_str(), exe.c_str(), file.c_str(), (char*)nullptr);
      _exit(127);
    }
  }
  bool Alive() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  std::string Log() { return ReadText(log); }
  bool WaitFor(const std::string& text, int timeout_ms = 5000) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The newest numbered history state; "" when there is none.
  std::string NewestState() {
    int newest = -1;
    DIR* dir = opendir((folder + "/x64/History").c_str());
    if (!dir) return "";
    while (dirent* entry = readdir(dir)) {
      int number = -1;
      if (sscanf(entry->d_name, "%d.snrl", &number) == 1 && number > newest) newest = number;
    }
    closedir(dir);
    return newest < 0 ? "" : ReadText(folder + "/x64/History/" + std::to_string(newest) + ".snrl");
  }
  // Waits until the newest state holds (or, with present false, lacks) a text.
  bool WaitForState(const std::string& text, bool present = true) {
    for (int waited = 0; waited < 5000; waited += 50) {
      if ((NewestState().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

void Click(int x, int y) {
  Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// The value of key "y" of point 0 in the volume envelope (lane 2) of a project text; -1 when missing.
double VolumeStartValue(const std::string& project) {
  size_t at = project.find("env_id=2");
  if (at == std::string::npos) return -1;
  at = project.find("point_id=0", at);
  if (at == std::string::npos) return -1;
  at = project.find("\ny=", at);
  return at == std::string::npos ? -1 : atof(project.c_str() + at + 3);
}

}  // namespace

TEST(TilesGui, TileButtonsAndATypedEnvelopeValueInTheRealWindow) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the Xvfb display of scripts/test";
  Program program;
  program.Start(program.folder + "/Templates/Full Chain.snrl");
  ASSERT_TRUE(program.WaitFor("first paint")) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The outer window: no window manager, so it is the menu bar over the client area.
  const std::string geometry =
      RunText("xdotool search --sync --onlyvisible --name '^Sonorel' getwindowgeometry --shell | head -5");
  int x = -1, y = -1, width = 0, height = 0;
  std::istringstream lines(geometry);
  for (std::string line; std::getline(lines, line);) {
    sscanf(line.c_str(), "X=%d", &x);
    sscanf(line.c_str(), "Y=%d", &y);
    sscanf(line.c_str(), "WIDTH=%d", &width);
    sscanf(line.c_str(), "HEIGHT=%d", &height);
  }
  ASSERT_GT(width, 600) << geometry;
  const int bottom = y + height;  // the client area's bottom

  // The client area's top, found from the first tile's colour dot at (193, 54): the only strongly blue
  // pixels in that column of the window's upper part.
  mkdir(SCREENSHOT_DIR, 0755);
  const std::string shot = std::string(SCREENSHOT_DIR) + "/tiles_gui_start.png";
  Shell("import -window root '" + shot + "'");
  const std::string column = RunText("convert '" + shot + "' -crop 1x150+" + std::to_string(x + 193) + "+" +
                                     std::to_string(y) + " txt:-");
  int first_blue = -1, last_blue = -1;
  std::istringstream pixels(column);
  for (std::string line; std::getline(pixels, line);) {
    int px, py, r, g, b;
    if (sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &px, &py, &r, &g, &b) != 5) continue;
    if (b > 180 && r < 110 && g > 90 && g < 190) {
      if (first_blue < 0) first_blue = py;
      last_blue = py;
    }
  }
  ASSERT_GE(first_blue, 0) << column;
  const int top = y + (first_blue + last_blue) / 2 - 54;

  // Mute on track 1 through the request protocol with the stream running.
  Click(x + 2 + 37, top + 2 + 36);
  EXPECT_TRUE(program.WaitForState("mute=1")) << program.NewestState();

  // The value tool, then the volume envelope's start point (bottom-left of the lane on lane 0): its
  // box takes the keyboard, and Enter commits 50 %.
  Click(x + 445, bottom - 36);
  ASSERT_TRUE(program.WaitFor("timeline tool 3")) << program.Log();
  Click(x + 5, bottom - 127 - 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Shell("xdotool type '50' && xdotool key Return");
  ASSERT_TRUE(program.WaitFor("shortcut enter lane 2")) << program.Log();
  ASSERT_TRUE(program.WaitForState("\ny=0.64")) << program.NewestState();
  EXPECT_NEAR(VolumeStartValue(program.NewestState()), 50.0 / 77.7, 1e-4);

  // The close box of track 2 ends that track; the program keeps running.
  ASSERT_NE(program.NewestState().find("eff=Caskoro"), std::string::npos);
  Click(x + 211 + 207 - 13, top + 2 + 14);
  EXPECT_TRUE(program.WaitForState("eff=Caskoro", false)) << program.NewestState();
  EXPECT_NE(program.NewestState().find("eff=Lumetto"), std::string::npos);
  EXPECT_TRUE(program.Alive());

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  char crop[64];
  snprintf(crop, sizeof(crop), "%dx%d+%d+%d", width, height, x, y);
  Shell(std::string("import -window root -crop ") + crop + " '" SCREENSHOT_DIR "/tiles_gui.png'");
}
