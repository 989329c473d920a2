// Test helper. "probe NAME": exits 1 when NAME is this process or an ancestor,
// else 0. "probe NAME CHILD": runs CHILD with NAME and exits with its status,
// so the copy named like a front-end is the parent of the check.
#include "dravo_process.h"

#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc == 2) return CheckSpecifyProcess(argv[1]);
    if (argc != 3) return 100;
    pid_t child = fork();
    if (child < 0) return 101;
    if (child == 0) {
        char* args[] = {argv[2], argv[1], nullptr};
        execv(argv[2], args);
        _exit(102);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 103;
    return WEXITSTATUS(status);
}
