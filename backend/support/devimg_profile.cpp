/*
 * Looks up an integer by reading word and number pairs from the top of the file until a word
 * matches, while a unique_ptr closes the stream on every return.
 */
#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>

#include "config_file.h"
#include "dravo_ini.h"

namespace backend {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

int DevimgGetPrivateProfileInt(const char* key, int defaultValue, const char* file) {
  if (!key) return defaultValue;
  configfile::ConfigFileState state = configfile::ConfigFileState::kMissing;
  std::string reason;
  std::unique_ptr<FILE, FileCloser> f(configfile::OpenConfigStream(file, &state, &reason));
  // Reporting does not end the call; the null check on the stream decides whether the default is
  // returned.
  if (state == configfile::ConfigFileState::kRefused) configfile::ReportRefusedOnce("ini", file, reason);
  if (!f) return defaultValue;
  char word[256];
  int value = 0;
  // The word is read bounded to its buffer.
  while (std::fscanf(f.get(), "%255s%d\n", word, &value) == 2)
    if (strcasecmp(word, key) == 0) return value;
  return defaultValue;
}

}  // namespace backend
