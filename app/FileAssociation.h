// The ".snrl" file association, the freedesktop way: a MIME type, a desktop entry, the default and
// the program's icon.
#pragma once

#include <string>

// Program file names on this system have no ".exe"; a name ending in it is taken without it.
// False at the first file that cannot be written; what was written until then stays.
bool RegisterFileAssociation(const char* programFolder, const char* executableName);
// Deletes the default-application entry, the desktop entry, the icon and the MIME type, in this
// order; false at the first failure (the parts deleted until then stay deleted).
bool RemoveFileAssociation();
// True when the desktop entry exists and can be opened for reading and writing.
bool FileAssociationRegistered();

// The files, under $XDG_DATA_HOME (default ~/.local/share) and $XDG_CONFIG_HOME (default
// ~/.config); empty texts when neither the variable nor HOME gives an absolute folder.
struct FileAssociationPaths {
  char mimePackage[4096];  // <data>/mime/packages/sonorel.xml
  char desktopEntry[4096]; // <data>/applications/sonorel.desktop
  char mimeApps[4096];     // <config>/mimeapps.list
  char icon[4096];         // <data>/icons/hicolor/<w>x<h>/apps/sonorel.png, sized as the icon resource
};
bool GetFileAssociationPaths(FileAssociationPaths* paths);

// The name the desktop entry and the MIME type give the program's icon.
extern const char kAssociationIconName[];

// The Exec line's value for the program file (quoted and escaped as desktop entries need, with
// " %f" after it); empty when the path holds a control character.
std::string DesktopExecValue(const char* programPath);

// A mimeapps.list text with our type's default set to our entry (add) or our entry taken out of
// it (remove); every other line stays byte for byte.
std::string EditMimeAppsText(const std::string& text, bool add);
