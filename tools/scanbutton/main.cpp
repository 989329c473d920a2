// dravoscanbutton: holds idle scanners, watches their buttons and starts the
// configured scanning application. No arguments; always exits 0.
#include <cstdio>

#include "daemon.h"
#include "usage.h"

int main(int argc, char** argv) {
    if (PrintUsageForArguments(argc, argv, stdout, stderr)) return 0;
    return RunScanButtonDaemon();
}
