// Reading a configuration file that anyone may have replaced: opened
// without following a link, without blocking and closed on exec; only a
// regular file of at most kMaxConfigFileSize bytes is read. Anything else
// (a FIFO, a device, a folder, a link, a file too large) counts as missing,
// so a hostile object in place of a configuration file can never hang or
// flood the process that reads it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace configfile {

constexpr std::size_t kMaxConfigFileSize = 1024 * 1024;

enum class ConfigFileState {
    kRead,     // a regular file, read whole
    kMissing,  // nothing at the path (or no path)
    kRefused,  // something is there, but it is no configuration file
};

// Reads the file at `path` into `text`. On kRefused, `reason` (when given)
// says why, for the caller's log line.
ConfigFileState ReadConfigFile(const char* path, std::string* text, std::string* reason = nullptr);

// The file's text behind a read-only stdio stream of its own, for parsers
// written over FILE* (fclose closes it and frees the text); null when the
// file is missing or refused, `state` and `reason` (when given) saying
// which and why.
FILE* OpenConfigStream(const char* path, ConfigFileState* state = nullptr, std::string* reason = nullptr);

// For readers without a log of their own: one line on standard error,
// "[<who>] <path> ignored: <reason>", the first time a path is refused in
// this process.
void ReportRefusedOnce(const char* who, const char* path, const std::string& reason);

}  // namespace configfile
