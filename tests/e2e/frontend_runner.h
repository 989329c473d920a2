// What the front-end tests share beyond scanimage: a private network with
// loopback for saned and its client, saned itself, and the pages a batch
// wrote.
#pragma once

#include "scanimage_runner.h"

#include <string>
#include <vector>

namespace e2e {

// The simulated scanner the front-end tests scan with.
inline constexpr char kDevice[] = "qx-3706wu:001:005";

// Moves the calling process into a network namespace of its own with only
// the loopback interface, up. Call it inside an isolated body.
::testing::AssertionResult EnterPrivateNetwork();

// True once something listens on 127.0.0.1:`port` in this network namespace
// (read from /proc, so that no probe connection uses up saned's one client).
bool WaitForListener(int port, std::chrono::milliseconds limit);

// saned for one client on 127.0.0.1, serving the scanners of `server`'s
// scenario through our backend; a client folder whose SANE configuration
// names only the net backend, pointed at it.
class Saned {
public:
    static constexpr int kPort = 6566;
    static constexpr const char* kProgram = "/usr/sbin/saned";

    Saned(Scanimage& server, Scanimage& client);
    ::testing::AssertionResult Start();
    // Waits for saned to end after its client left; kills it after `limit`.
    Result Stop(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The name a client uses for a device of the server.
    static std::string RemoteName(const std::string& device);

private:
    Scanimage& server_;
    pid_t pid_ = -1;
};

// The pages scanimage's --batch wrote as `prefix`1.pnm, `prefix`2.pnm, ... in
// `dir`, in order.
std::vector<std::string> BatchPages(const fs::path& dir, const std::string& prefix);

}  // namespace e2e
