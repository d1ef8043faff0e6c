// The menu bar: fixed popups, Insert Track from the modules on disk, Open Template, History enabling.
#include "CommandsFixture.h"

using Texts = std::vector<std::string>;

// Builds the main window's menu bar with BuildMainMenu and reads it back through the Win32 menu
// calls, PopupTexts and IdOf. Texts, order, command ids and enabled state are compared with fixed
// lists in which "-" stands for a separator. Tests that build the bar repeatedly take the old one
// off the window and clear MainWnd.built before each build. The history test builds once and then
// changes the position and count between calls of UpdateHistoryMenu.
class MenuTest : public CommandsTest {};

TEST_F(MenuTest, BarHasThePopupsInOrderWithTheirItems) {
  App->BuildMainMenu();
  HMENU bar_menu = GetMenu(MainWindowHandle);
  ASSERT_NE(bar_menu, nullptr);
  EXPECT_EQ(bar_menu, MainWnd.menu);
  EXPECT_TRUE(MainWnd.built);
  ASSERT_EQ(GetMenuItemCount(bar_menu), 6);
  const char* titles[] = {"File", "History", "Open Template", "Insert Track", "Transport", "Tools"};
  for (int i = 0; i < 6; ++i) {
    char title[64];
    GetMenuStringA(bar_menu, i, title, sizeof(title), MF_BYPOSITION);
    EXPECT_STREQ(title, titles[i]);
  }
  EXPECT_EQ(PopupTexts(0), (Texts{"New Project\tCtrl+N", "Open Project\tCtrl+O", "-", "Save Project\tCtrl+S",
                                  "Save As...", "Export\tCtrl+E", "-", "Quit"}));
  EXPECT_EQ(PopupTexts(1), (Texts{"Undo\tCtrl+Z", "Redo\tCtrl+Y", "-", "First\tCtrl+F", "Last\tCtrl+L"}));
  EXPECT_EQ(PopupTexts(4), (Texts{"Play\tSpace", "Pause\tSpace", "Stop", "Loop"}));
  EXPECT_EQ(PopupTexts(5), (Texts{"Settings\tCtrl+T", "Documentation\tCtrl+D", "About\tCtrl+A"}));
  // Quit has id 0 although it closes the File popup. From New Project at 1 the ids rise in bar
  // order without counting separators, so Save As... is 4 and Last is 9.
  const struct {
    const char* text;
    int id;
  } ids[] = {{"Quit", 0},          {"New Project\tCtrl+N", 1}, {"Save As...", 4}, {"Last\tCtrl+L", 9},
             {"Pause\tSpace", 11}, {"Loop", 13},               {"About\tCtrl+A", 17}};
  for (const auto& c : ids) EXPECT_EQ(IdOf(c.text), c.id) << c.text;
  // Every item starts enabled.
  for (UINT id : {0u, 6u, 7u, 8u, 9u, 16u}) EXPECT_EQ(GetMenuState(bar_menu, id, MF_BYCOMMAND) & MF_DISABLED, 0u);
}

TEST_F(MenuTest, InsertTrackOffersOnlyModulesOnDisk) {
  struct Case {
    std::vector<const char*> present;
    bool more;
    Texts shown;
  };
  // Names keep a fixed order that is not alphabetical, and separators stand only between shown
  // entries: three names plus More Tracks... make 4 entries and 3 separators.
  const Case cases[] = {
      {{}, false, {}},
      {{}, true, {"More Tracks..."}},
      {{"Caskoro"}, false, {"Caskoro"}},
      {{"Caskoro"}, true, {"Caskoro", "-", "More Tracks..."}},
      {{"Wendrel", "Lumetto"}, false, {"Wendrel", "-", "Lumetto"}},
      {{"Wendrel", "Caskoro", "Lumetto"}, false, {"Wendrel", "-", "Caskoro", "-", "Lumetto"}},
      {{"Wendrel", "Caskoro", "Lumetto"}, true, {"Wendrel", "-", "Caskoro", "-", "Lumetto", "-", "More Tracks..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.present.size() << " present, more " << c.more);
    // Modules written for the previous case would still be offered, so all three go first; unlink
    // failing on a missing one does not matter.
    for (const char* name : {"Wendrel", "Caskoro", "Lumetto"}) unlink((dir + "Tracks/" + name + "_x64.so").c_str());
    for (const char* name : c.present) WriteBytes(dir + "Tracks/" + name + "_x64.so", "module");
    // A file of another name in the folder is not offered.
    WriteBytes(dir + "Tracks/Stranger_x64.so", "module");
    if (IsWindow(MainWindowHandle)) SetMenu(MainWindowHandle, nullptr);
    MainWnd.built = false;
    App->More = c.more;
    App->BuildMainMenu();
    EXPECT_EQ(PopupTexts(3), c.shown);
    // TrackNames is the list the ids map into: the shown entries, then nothing but empty rows.
    for (int i = 0; i < kTrackNameCount; ++i) {
      // A row keeps the entry's place in the popup: for Wendrel, "-", Lumetto, rows 0 and 2 hold
      // the names and row 1 is empty.
      const std::string want = i < static_cast<int>(c.shown.size()) && c.shown[i] != "-" ? c.shown[i] : "";
      EXPECT_EQ(App->TrackNames[i], want) << "row " << i;
    }
    // The shown names take ids from 18, separators taking none.
    int id = 18;
    for (const std::string& text : c.shown) {
      if (text == "-") continue;
      // Wendrel, "-", Lumetto get ids 18 and 19 while their rows are 0 and 2, so id minus 18 is
      // not the row.
      EXPECT_EQ(IdOf(text.c_str()), id++) << text;
    }
  }
}

TEST_F(MenuTest, OpenTemplateShowsTheTableWithoutMoreUnlessAsked) {
  for (bool more : {false, true}) {
    SCOPED_TRACE(more);
    if (IsWindow(MainWindowHandle)) SetMenu(MainWindowHandle, nullptr);
    MainWnd.built = false;
    App->More = more;
    App->BuildMainMenu();
    const Texts shown = PopupTexts(2);
    // Table rows 29 and 30 are the separator and More Templates...; without them rows 0 to 28
    // remain.
    ASSERT_EQ(shown.size(), more ? 31u : 29u);
    int id = 68;
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
      const char* title = kTemplateTitleTable[i];
      EXPECT_EQ(shown[i], title[0] ? title : "-");
      if (!title[0]) continue;
      EXPECT_EQ(IdOf(title), id++) << title;
    }
    EXPECT_EQ(shown.back() == "More Templates...", more);
    EXPECT_NE(shown.back(), "-");
  }
  // The table keeps its frame: a separator before "More Templates...", at least one doubled ampersand.
  EXPECT_STREQ(kTemplateTitleTable[29], "");
  EXPECT_STREQ(kTemplateTitleTable[30], "More Templates...");
  bool ampersand = false;
  // Menu text takes a single & as the mark of an access key, so a literal one has to be doubled.
  for (const char* title : kTemplateTitleTable) ampersand = ampersand || strstr(title, "&&");
  EXPECT_TRUE(ampersand);
}

TEST_F(MenuTest, HistoryItemsFollowPositionAndCount) {
  App->BuildMainMenu();
  HMENU bar_menu = GetMenu(MainWindowHandle);
  // Undo, First, Redo, Last: 1 on, 0 off, -1 keeps the state it had before.
  struct Case {
    int position, count;
    int undo, first, redo, last;
  };
  // With position or count at 0 or below, all four are off. At position 1 Undo and First are off,
  // and Redo and Last need a count of 2 or more; at 1 of 1 they are left untouched. From position
  // 2 Undo and First are on, and Redo and Last are off only when position equals count, so 6 of 5
  // has them on.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},   {0, 5, 0, 0, 0, 0},  {3, 0, 0, 0, 0, 0},   {1, 1, 0, 0, -1, -1},
      {1, 0, 0, 0, 0, 0},   {1, 2, 0, 0, 1, 1},  {1, 7, 0, 0, 1, 1},   {2, 2, 1, 1, 0, 0},
      {5, 5, 1, 1, 0, 0},   {2, 5, 1, 1, 1, 1},  {6, 5, 1, 1, 1, 1},   {-1, 3, 0, 0, 0, 0},
  };
  // Both starting states are needed: from one alone, an item left untouched looks the same as one
  // set to that value.
  for (bool before : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "p " << c.position << " c " << c.count << " before " << before);
      for (UINT id = 6; id <= 9; ++id) EnableMenuItem(bar_menu, id, before ? MF_ENABLED : MF_DISABLED);
      App->HistoryPosition = c.position;
      App->HistoryCount = c.count;
      App->UpdateHistoryMenu();
      // Ids 6 to 9 are Undo, Redo, First, Last, which is not the column order of the table.
      const int expected[4] = {c.undo, c.redo, c.first, c.last};
      for (UINT id = 6; id <= 9; ++id) {
        const UINT state = GetMenuState(bar_menu, id, MF_BYCOMMAND);
        const int want = expected[id - 6] < 0 ? before : expected[id - 6];
        EXPECT_EQ((state & MF_DISABLED) == 0, want == 1) << "item " << id;
        EXPECT_EQ(state & MF_GRAYED, 0u) << "item " << id;  // disabled without graying
      }
    }
  }
  // Without a menu bar (no main window yet) nothing happens.
  MainWnd.built = false;
  MainWnd.menu = nullptr;
  App->UpdateHistoryMenu();
}
