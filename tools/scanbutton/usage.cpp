/*
 * Answers any command-line argument with the usage text and returns true, which tells the caller
 * not to start the daemon. Without arguments it prints nothing and returns false.
 */
#include "usage.h"

#include <cstring>

#include "dravo_paths.h"

bool PrintUsageForArguments(int argc, char** argv, std::FILE* out, std::FILE* err) {
    if (argc < 2) return false;
    const char* word = argv[1];
    const bool help = std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
    std::FILE* to = help ? out : err;
    // Only the first argument is looked at, so "--help x" still counts as a request for help.
    if (!help) std::fprintf(to, "dravoscanbutton: it takes no arguments ('%s' given)\n", word);
    std::fprintf(to,
                 "Usage: dravoscanbutton\n"
                 "Watches the buttons of the attached scanners and, when one is pressed, starts the\n"
                 "program named on the first line of " DRAVO_ETC_DIR "/dravoscanbutton.conf.\n"
                 "One instance runs at a time; it stops when " DRAVO_RUN_DIR "/dravoscanbutton.pid\n"
                 "is removed.\n");
    std::fflush(to);
    return true;
}
