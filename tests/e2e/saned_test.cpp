// The backend shared over the network: saned serves the simulated scanner on
// loopback in a network namespace of its own, scanimage scans through the
// net backend, and every page of a duplex batch must come out as it does
// locally: the same header (the size announced) and the same bytes.
#include "frontend_runner.h"

#include <sstream>

namespace e2e {
namespace {


// Sheets smaller than the paper size, so that each page's size is found only
// when it is scanned and differs from the estimate before the start.
std::string ThreeSmallDuplexSheets() {
    std::ostringstream s;
    s << Scanner(0x1000, 5, "qx-3706wu");
    for (int sheet = 0; sheet < 3; ++sheet) {
        s << "[sheet]\nfront = generated: width_mm=" << 140 + 3 * sheet << " height_mm=" << 190 + 5 * sheet
          << " seed=" << 10 + sheet << "\nback = generated: width_mm=" << 140 + 3 * sheet
          << " height_mm=" << 190 + 5 * sheet << " seed=" << 20 + sheet << "\ndpi = 150\n\n";
    }
    return s.str();
}

class SanedE2E : public ScanimageE2E {};

TEST_F(SanedE2E, EveryPageOfADuplexBatchComesAsAnnouncedInEachMode) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        ASSERT_TRUE(EnterPrivateNetwork());
        for (const std::string mode : {"Color", "Gray", "Lineart"}) {
            SCOPED_TRACE(mode);
            Scanimage server(dir_ / ("server-" + mode));
            Scanimage client(dir_ / ("client-" + mode));
            server.Scenario(ThreeSmallDuplexSheets());
            const std::vector<std::string> settings = {"--source", "Adf-duplex", "--mode", mode,
                                                       "--resolution", "150"};

            std::vector<std::string> local = {"-d", std::string("dravo:") + kDevice, "--batch=local%d.pnm"};
            local.insert(local.end(), settings.begin(), settings.end());
            const Result here = server.Run(local, "local");
            ASSERT_EQ(here.status, 0) << here.err;

            Saned saned(server, client);
            ASSERT_TRUE(saned.Start());
            std::vector<std::string> remote = {"-d", Saned::RemoteName(kDevice), "--batch=remote%d.pnm"};
            remote.insert(remote.end(), settings.begin(), settings.end());
            const Result there = client.Run(remote, "remote");
            const Result served = saned.Stop();
            ASSERT_EQ(there.status, 0) << there.err << "\nsaned:\n" << served.err;
            EXPECT_EQ(there.err.find("announced"), std::string::npos) << there.err;

            const std::vector<std::string> expected = BatchPages(server.dir(), "local");
            const std::vector<std::string> pages = BatchPages(client.dir(), "remote");
            ASSERT_EQ(expected.size(), 6u) << here.err;
            ASSERT_EQ(pages.size(), expected.size()) << there.err;
            for (std::size_t n = 0; n < pages.size(); ++n) {
                const Pnm got = ParsePnm(pages[n]);
                const Pnm want = ParsePnm(expected[n]);
                EXPECT_TRUE(got.Whole()) << "page " << n + 1 << " is not the size its header says";
                EXPECT_EQ(got.width, want.width) << "page " << n + 1;
                EXPECT_EQ(got.height, want.height) << "page " << n + 1;
                EXPECT_TRUE(pages[n] == expected[n]) << "page " << n + 1 << " differs from the local scan";
            }
        }
    }));
}

}  // namespace
}  // namespace e2e
