/*
 * Runs a saned server and its client inside one network namespace and collects what the client
 * scanned. The constructor writes the configuration for both sides, Start launches the server and
 * polls the kernel's socket table until the port listens, and Stop reaps the process. The
 * namespace must be entered before Start, since saned inherits it.
 */
#include "frontend_runner.h"

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

::testing::AssertionResult EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0)
        return ::testing::AssertionFailure() << "unshare(CLONE_NEWNET): " << std::strerror(errno);
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return ::testing::AssertionFailure() << "socket: " << std::strerror(errno);
    struct ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // A new namespace starts with lo down. The current flags are read first so that setting IFF_UP
    // keeps the others.
    bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        up = ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    // Saved before close, which may overwrite errno.
    const int error = errno;
    close(s);
    if (!up) return ::testing::AssertionFailure() << "bringing lo up: " << std::strerror(error);
    return ::testing::AssertionSuccess();
}

bool WaitForListener(int port, std::chrono::milliseconds limit) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Reopened each round to get a fresh snapshot of the table.
        std::ifstream tcp("/proc/self/net/tcp");
        std::string line;
        while (std::getline(tcp, line)) {
            std::istringstream fields(line);
            std::string slot, address, remote, state;
            fields >> slot >> address >> remote >> state;
            if (address == local && state == "0A") return true;  // 0A: listening
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

Saned::Saned(Scanimage& server, Scanimage& client) : server_(server) {
    std::ofstream(server.dir() / "sane" / "saned.conf") << "127.0.0.1\n";
    std::ofstream(client.dir() / "sane" / "dll.conf") << "net\n";
    std::ofstream(client.dir() / "sane" / "net.conf") << "connect_timeout = 10\n127.0.0.1\n";
}

::testing::AssertionResult Saned::Start() {
    if (access(kProgram, X_OK) != 0) return ::testing::AssertionFailure() << kProgram << " is not installed";
    pid_ = server_.Start({"-l", "-o", "-e", "-d", "1", "-b", "127.0.0.1", "-p", std::to_string(kPort)}, "saned",
                         kProgram);
    if (!WaitForListener(kPort, std::chrono::seconds(120)))
        return ::testing::AssertionFailure() << "saned does not listen: " << ReadAll(server_.dir() / "saned.err");
    return ::testing::AssertionSuccess();
}

Result Saned::Stop(std::chrono::milliseconds limit) {
    Result result;
    // Without a started process pid_ is -1, and kill(-1) would signal every process it may, hence
    // the guard.
    if (pid_ > 0 && !server_.WaitFor(pid_, "saned", limit, result)) {
        kill(pid_, SIGKILL);
        result = server_.Wait(pid_, "saned");
        // Marks a forced end, whatever status Wait gave.
        result.status = -1;
    }
    pid_ = -1;
    return result;
}

std::string Saned::RemoteName(const std::string& device) { return "net:127.0.0.1:dravo:" + device; }

std::vector<std::string> BatchPages(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> pages;
    for (int n = 1;; ++n) {
        const fs::path file = dir / (prefix + std::to_string(n) + ".pnm");
        // Stops at the first gap: with pages 1 and 3 only page 1 is returned.
        if (!fs::exists(file)) break;
        pages.push_back(ReadAll(file));
    }
    return pages;
}

}  // namespace e2e
