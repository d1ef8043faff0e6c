// The .snrl association: files written, read back by a real desktop-entry reader, and removed.
#include <fcntl.h>
#include <ftw.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "FileAssociation.h"
#include "Helpers.h"
#include "Lice.h"

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (!ReadFileBytes(path, &bytes)) return "<missing>";
  return bytes;
}

void WriteAll(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A scratch home: XDG_DATA_HOME and XDG_CONFIG_HOME point into it for the test's length.
class FileAssociationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sonorel-association-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    SaveVariable("HOME", &home_);
    SaveVariable("XDG_DATA_HOME", &data_home_);
    SaveVariable("XDG_CONFIG_HOME", &config_home_);
    data_ = root_ + "/data";
    config_ = root_ + "/config";
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    RestoreVariable("HOME", home_);
    RestoreVariable("XDG_DATA_HOME", data_home_);
    RestoreVariable("XDG_CONFIG_HOME", config_home_);
    nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  static void SaveVariable(const char* name, std::string* saved) {
    const char* value = getenv(name);
    *saved = value ? value : "\x01";
  }
  static void RestoreVariable(const char* name, const std::string& saved) {
    if (saved == "\x01") unsetenv(name);
    else setenv(name, saved.c_str(), 1);
  }

  std::string DesktopEntry() const { return data_ + "/applications/sonorel.desktop"; }
  std::string MimePackage() const { return data_ + "/mime/packages/sonorel.xml"; }
  std::string MimeApps() const { return config_ + "/mimeapps.list"; }
  std::string Icon() const { return data_ + "/icons/hicolor/64x64/apps/sonorel.png"; }

  std::string root_, data_, config_;
  std::string home_, data_home_, config_home_;
};

TEST_F(FileAssociationTest, RegisterWritesTheFilesTwiceAlikeAndRemoveDeletesThem) {
  ASSERT_TRUE(RegisterFileAssociation("/opt/Sonorel build/", "Sonorel_x64.exe"));
  EXPECT_EQ(ReadAll(DesktopEntry()),
            "[Desktop Entry]\nType=Application\nName=Sonorel\nExec=\"/opt/Sonorel build/Sonorel_x64\" %f\n"
            "Icon=sonorel\nMimeType=application/x-sonorel-project;\nNoDisplay=true\nTerminal=false\n");
  EXPECT_NE(ReadAll(MimePackage()).find("<mime-type type=\"application/x-sonorel-project\">\n"
                                        "    <comment>Sonorel Project</comment>\n"
                                        "    <glob pattern=\"*.snrl\"/>\n"
                                        "    <icon name=\"sonorel\"/>\n"
                                        "    <generic-icon name=\"sonorel\"/>\n"),
            std::string::npos);
  // The program's icon (resource 1000, 64 x 64) under the name both files give it, in the user's
  // hicolor theme.
  const LICE_Resource* icon = LICE_FindResource(1000);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ReadAll(Icon()), std::string((const char*)icon->data, icon->size));
  LICE_IBitmap* picture = LICE_LoadPNG(Icon().c_str());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->getWidth(), 64);
  EXPECT_EQ(picture->getHeight(), 64);
  delete picture;
  EXPECT_EQ(ReadAll(MimeApps()), "[Default Applications]\napplication/x-sonorel-project=sonorel.desktop;\n");
  EXPECT_TRUE(FileAssociationRegistered());

  const std::string entry = ReadAll(DesktopEntry()), package = ReadAll(MimePackage()), apps = ReadAll(MimeApps());
  const std::string icon_bytes = ReadAll(Icon());
  ASSERT_TRUE(RegisterFileAssociation("/opt/Sonorel build/", "Sonorel_x64.exe"));
  EXPECT_EQ(ReadAll(DesktopEntry()), entry);
  EXPECT_EQ(ReadAll(MimePackage()), package);
  EXPECT_EQ(ReadAll(MimeApps()), apps);
  EXPECT_EQ(ReadAll(Icon()), icon_bytes);

  // The MIME database tool, when installed, has compiled the type and its icons into the user's
  // database, where the desktop (GLib's reader here) takes them from.
  const bool have_tool = system("command -v update-mime-database >/dev/null 2>&1") == 0;
  if (have_tool) {
    EXPECT_NE(ReadAll(data_ + "/mime/globs2").find("application/x-sonorel-project:*.snrl"), std::string::npos);
    EXPECT_NE(ReadAll(data_ + "/mime/icons").find("application/x-sonorel-project:sonorel"), std::string::npos);
    EXPECT_NE(ReadAll(data_ + "/mime/generic-icons").find("application/x-sonorel-project:sonorel"),
              std::string::npos);
    GIcon* type_icon = g_content_type_get_icon("application/x-sonorel-project");
    ASSERT_TRUE(G_IS_THEMED_ICON(type_icon));
    const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(type_icon));
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "sonorel");
    g_object_unref(type_icon);
  }

  ASSERT_TRUE(RemoveFileAssociation());
  EXPECT_FALSE(Exists(DesktopEntry()));
  EXPECT_FALSE(Exists(MimePackage()));
  EXPECT_FALSE(Exists(Icon()));
  EXPECT_EQ(ReadAll(MimeApps()), "[Default Applications]\n");
  EXPECT_FALSE(FileAssociationRegistered());
  if (have_tool) {
    EXPECT_EQ(ReadAll(data_ + "/mime/globs2").find("snrl"), std::string::npos);
    EXPECT_EQ(ReadAll(data_ + "/mime/icons").find("sonorel"), std::string::npos);
  }
}

// The desktop (GLib's reader) takes the type and our entry as its default, and the command it runs
// starts the program at a path full of characters the Exec rules reserve, with the file as argument.
TEST_F(FileAssociationTest, RegisteredCommandRunsTheProgramWithTheFile) {
  const std::string folder = root_ + "/odd \"folder\" $HOME `x` back\\slash 'q' & ;/";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string program = folder + "Sonorel_x64";
  const std::string output = root_ + "/arguments.txt";
  WriteAll(program, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + output + ".part' && mv '" + output + ".part' '" +
                        output + "'\n");
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  ASSERT_TRUE(RegisterFileAssociation(folder.c_str(), "Sonorel_x64"));

  // The desktop finds the type by the file name and our entry as its default program.
  const std::string piece = root_ + "/my piece $1.snrl";
  WriteAll(piece, "");
  gchar* type = g_content_type_guess(piece.c_str(), nullptr, 0, nullptr);
  EXPECT_STREQ(type, "application/x-sonorel-project");
  gchar* comment = g_content_type_get_description(type);
  EXPECT_STREQ(comment, "Sonorel Project");
  GAppInfo* info = g_app_info_get_default_for_type(type, FALSE);
  g_free(comment);
  g_free(type);
  ASSERT_NE(info, nullptr) << "no default program; the entry:\n" << ReadAll(DesktopEntry());
  EXPECT_STREQ(g_app_info_get_id(info), "sonorel.desktop");
  GIcon* program_icon = g_app_info_get_icon(info);  // owned by the entry
  ASSERT_TRUE(program_icon && G_IS_THEMED_ICON(program_icon));
  EXPECT_STREQ(g_themed_icon_get_names(G_THEMED_ICON(program_icon))[0], "sonorel");

  GFile* file = g_file_new_for_path(piece.c_str());
  GList* files = g_list_append(nullptr, file);
  GError* error = nullptr;
  EXPECT_TRUE(g_app_info_launch(info, files, nullptr, &error)) << (error ? error->message : "");
  if (error) g_error_free(error);
  g_list_free(files);
  g_object_unref(file);
  g_object_unref(info);

  for (int i = 0; i < 500 && !Exists(output); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadAll(output), "1|" + piece);
}

TEST(DesktopExecValue, QuotesAndEscapesTheProgramPath) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/lib/sonorel/Sonorel_x64", "\"/usr/lib/sonorel/Sonorel_x64\" %f"},
      {"/a b/S", "\"/a b/S\" %f"},
      {"/a\"b/S", "\"/a\\\\\"b/S\" %f"},        // \" in the argument, its backslash doubled as a string
      {"/a$b`c/S", "\"/a\\\\$b\\\\`c/S\" %f"},
      {"/a\\b/S", "\"/a\\\\\\\\b/S\" %f"},       // \\ in the argument, each doubled again
      {"/100%/S", "\"/100%%/S\" %f"},            // a literal % is not a field code
      {"/a\nb/S", ""},                           // no line break can stand in an Exec line
      {"/a\tb/S", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopExecValue(c.path), c.exec) << c.path;
}

TEST(EditMimeAppsText, SetsAndTakesOutOnlyOurDefault) {
  struct Case {
    const char* before;
    bool add;
    const char* after;
  } cases[] = {
      {"", true, "[Default Applications]\napplication/x-sonorel-project=sonorel.desktop;\n"},
      // Other sections and keys stay byte for byte; ours goes into the existing section.
      {"[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\r\ntext/html=ff.desktop;\n", true,
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\r\ntext/html=ff.desktop;\n"
       "application/x-sonorel-project=sonorel.desktop;\n"},
      {"[Default Applications]\ntext/html=ff.desktop;\n[Added Associations]\nx/y=z.desktop;", true,
       "[Default Applications]\ntext/html=ff.desktop;\napplication/x-sonorel-project=sonorel.desktop;\n"
       "[Added Associations]\nx/y=z.desktop;"},
      {"# mine\n[Added Associations]\nx/y=z.desktop;", true,
       "# mine\n[Added Associations]\nx/y=z.desktop;\n[Default Applications]\n"
       "application/x-sonorel-project=sonorel.desktop;\n"},
      // Another program's default is replaced by ours, duplicates of the key go.
      {"[Default Applications]\napplication/x-sonorel-project=other.desktop;\napplication/x-sonorel-project=x;\n",
       true, "[Default Applications]\napplication/x-sonorel-project=sonorel.desktop;\n"},
      // Removal takes out only our entry and leaves another program's default alone.
      {"[Default Applications]\napplication/x-sonorel-project=sonorel.desktop;\ntext/html=ff.desktop;\n", false,
       "[Default Applications]\ntext/html=ff.desktop;\n"},
      {"[Default Applications]\napplication/x-sonorel-project=other.desktop;sonorel.desktop;\n", false,
       "[Default Applications]\napplication/x-sonorel-project=other.desktop;\n"},
      {"[Default Applications]\napplication/x-sonorel-project=other.desktop\n", false,
       "[Default Applications]\napplication/x-sonorel-project=other.desktop\n"},
      {"[Added Associations]\napplication/x-sonorel-project=sonorel.desktop;\n", false,
       "[Added Associations]\napplication/x-sonorel-project=sonorel.desktop;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(EditMimeAppsText(c.before, c.add), c.after) << c.before;
}

TEST_F(FileAssociationTest, FailuresReturnFalseAndKeepWhatWasThere) {
  // Partly written: without the desktop entry removal stops there, the MIME type stays.
  ASSERT_TRUE(RegisterFileAssociation("/opt/s/", "Sonorel_x64"));
  ASSERT_EQ(unlink(DesktopEntry().c_str()), 0);
  EXPECT_FALSE(FileAssociationRegistered());
  EXPECT_FALSE(RemoveFileAssociation());
  EXPECT_TRUE(Exists(MimePackage()));
  EXPECT_EQ(ReadAll(MimeApps()), "[Default Applications]\n");

  // Without the icon removal stops there too: the entry is gone, the MIME type stays.
  ASSERT_TRUE(RegisterFileAssociation("/opt/s/", "Sonorel_x64"));
  ASSERT_EQ(unlink(Icon().c_str()), 0);
  EXPECT_FALSE(RemoveFileAssociation());
  EXPECT_FALSE(Exists(DesktopEntry()));
  EXPECT_TRUE(Exists(MimePackage()));

  // An existing mimeapps.list that cannot be read is never replaced.
  ASSERT_EQ(unlink(MimeApps().c_str()), 0);
  ASSERT_EQ(mkdir(MimeApps().c_str(), 0700), 0);
  EXPECT_FALSE(RegisterFileAssociation("/opt/s/", "Sonorel_x64"));
  EXPECT_FALSE(RemoveFileAssociation());
  ASSERT_EQ(rmdir(MimeApps().c_str()), 0);

  // A file where the applications folder belongs.
  ASSERT_TRUE(RegisterFileAssociation("/opt/s/", "Sonorel_x64"));
  ASSERT_TRUE(RemoveFileAssociation());
  nftw((data_ + "/applications").c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  WriteAll(data_ + "/applications", "not a folder");
  EXPECT_FALSE(RegisterFileAssociation("/opt/s/", "Sonorel_x64"));
  EXPECT_FALSE(FileAssociationRegistered());

  // A control character in the program path writes nothing.
  unlink(MimePackage().c_str());
  EXPECT_FALSE(RegisterFileAssociation("/opt/a\nb/", "Sonorel_x64"));
  EXPECT_FALSE(Exists(MimePackage()));
}

TEST_F(FileAssociationTest, FoldersFollowTheBaseDirectoryRules) {
  struct Case {
    const char* data;    // nullptr: unset
    const char* config;
    const char* home;
    const char* entry;   // expected desktop entry, "" when no folder is known
    const char* apps;
  } cases[] = {
      {"/x/data", "/x/config", "/h", "/x/data/applications/sonorel.desktop", "/x/config/mimeapps.list"},
      {nullptr, nullptr, "/h", "/h/.local/share/applications/sonorel.desktop", "/h/.config/mimeapps.list"},
      {"relative/data", "", "/h", "/h/.local/share/applications/sonorel.desktop", "/h/.config/mimeapps.list"},
      {nullptr, nullptr, nullptr, "", ""},
      {nullptr, nullptr, "relative", "", ""},
  };
  for (const Case& c : cases) {
    if (c.data) setenv("XDG_DATA_HOME", c.data, 1);
    else unsetenv("XDG_DATA_HOME");
    if (c.config) setenv("XDG_CONFIG_HOME", c.config, 1);
    else unsetenv("XDG_CONFIG_HOME");
    if (c.home) setenv("HOME", c.home, 1);
    else unsetenv("HOME");
    FileAssociationPaths paths;
    EXPECT_EQ(GetFileAssociationPaths(&paths), c.entry[0] != 0);
    EXPECT_STREQ(paths.desktopEntry, c.entry);
    EXPECT_STREQ(paths.mimeApps, c.apps);
  }
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_FALSE(RegisterFileAssociation("/opt/s/", "Sonorel_x64"));
  EXPECT_FALSE(RemoveFileAssociation());
  EXPECT_FALSE(FileAssociationRegistered());
}

}  // namespace
