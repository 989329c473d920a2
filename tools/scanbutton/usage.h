// The daemon takes no arguments: any it is given gets the usage instead of a
// start, so `dravoscanbutton --help` never starts a second watcher.
#pragma once

#include <cstdio>

// Prints the usage when arguments were given (on standard output for
// --help and -h, on standard error otherwise) and says whether it did.
bool PrintUsageForArguments(int argc, char** argv, std::FILE* out, std::FILE* err);
