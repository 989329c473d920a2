// A stand-in scanning application for the launch tests: writes what it was
// started with (arguments, environment, working folder, file-creation mask)
// to the file its first argument names, leaves a file and a folder in its
// working folder when "<record>.files" exists, and exits with the status its
// second argument gives.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) return 100;
    std::ofstream record(argv[1]);
    for (int i = 0; i < argc; ++i) record << "arg:" << argv[i] << "\n";
    for (char** e = environ; *e; ++e) record << "env:" << *e << "\n";
    char cwd[4096] = {};
    if (getcwd(cwd, sizeof cwd)) record << "cwd:" << cwd << "\n";
    const mode_t mask = umask(0);
    umask(mask);
    char octal[8];
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mask));
    record << "umask:" << octal << "\n";
    if (access((std::string(argv[1]) + ".files").c_str(), F_OK) == 0) {
        std::ofstream("page.pnm") << "P5\n1 1\n255\n\x80";
        chmod("page.pnm", 0600);
        mkdir("pages", 0700);
        std::ofstream("pages/page2.pnm") << "P5\n1 1\n255\n\x80";
        chmod("pages/page2.pnm", 0640);
    }
    return std::atoi(argv[2]);
}
