// The host-name list: a host's product text to the host code the kit tests.
#include <string.h>

#include "IPlugBase.h"

// Lower-cases the ASCII letters of at most 255 bytes of the product text and returns the code of
// the first table name found anywhere in it. Table order decides when several fit: "Digital Live"
// gives 9, because "live" stands before "digital". Null, empty or unmatched text gives 0.
int LookUpHost(const char* productText) {
  static const struct {
    const char* name;
    int code;
  } kHosts[] = {
      {"sonorel", 29},   {"cubase", 3},     {"reaper", 1},      {"nuendo", 4},    {"cakewalk", 5},
      {"samplitude", 8}, {"fruity", 7},     {"live", 9},        {"melodyne", 12}, {"vstmanlib", 13},
      {"aulab", 14},     {"forte", 15},     {"chainer", 16},    {"audition", 17}, {"orion", 18},
      {"sawstudio", 20}, {"logic", 21},     {"digital", 22},    {"audiomulch", 23}, {"presonus", 24},
      {"acoustica", 25}, {"garageband", 26}, {"ardour", 27},    {"wavelab", 28},  {"velk", 30},
  };
  char lower[256];
  int n = 0;
  if (productText) {
    for (; n < 255 && productText[n]; ++n) {
      char ch = productText[n];
      lower[n] = ch >= 'A' && ch <= 'Z' ? (char)(ch - 'A' + 'a') : ch;
    }
  }
  lower[n] = 0;
  for (const auto& host : kHosts) {
    if (strstr(lower, host.name)) return host.code;
  }
  return 0;
}
