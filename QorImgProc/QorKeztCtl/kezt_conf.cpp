/*
 * Reads the two debug switches out of kezt.conf and keeps them in globals until the next read.
 * ReadKeztConfSwitches looks up each name separately, and every lookup opens the file and scans it
 * from the start.
 */
#include "kezt_conf.h"

#include <stdio.h>
#include <strings.h>

#include <memory>

#include "config_file.h"
#include "kezt_paths.h"

namespace keztctl {

bool g_bLogSaveBitmap = false;
bool g_bLogProc = false;

int CrpprGetPrivateProfileInt(const char* key, int defaultValue, const std::string& path) {
  // Reread on every dispatch: a FIFO, device or huge file in its place
  // counts as missing rather than stalling every page.
  configfile::ConfigFileState state = configfile::ConfigFileState::kMissing;
  std::string reason;
  std::unique_ptr<FILE, int (*)(FILE*)> file(configfile::OpenConfigStream(path.c_str(), &state, &reason), fclose);
  if (state == configfile::ConfigFileState::kRefused) configfile::ReportRefusedOnce("KEZTCTL", path.c_str(), reason);
  if (!file || key == nullptr) return defaultValue;
  char word[255];
  for (;;) {
    int value = 0;
    const int got = fscanf(file.get(), "%254s%d\n", word, &value);
    if (got == EOF || got == 0) break;
    // The number could not be read, so its text stays in the stream and becomes the next name:
    // "ProcLog on" gives ProcLog the value 0, then "on" is read as a name.
    if (got == 1) value = 0;
    if (strcasecmp(word, key) == 0) return value;
  }
  return defaultValue;
}

void ReadKeztConfSwitches() {
  const std::string path = KeztConfPath();
  g_bLogSaveBitmap = CrpprGetPrivateProfileInt("SaveBitmap", 0, path) != 0;
  g_bLogProc = CrpprGetPrivateProfileInt("ProcLog", 0, path) != 0;
}

}  // namespace keztctl
