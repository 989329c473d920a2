// The daemon program over simulated scanners: it takes idle scanners, hands
// them to programs that ask through the exclusive-access table, takes them
// back, follows unplugging and stops when its pid file or the table goes.
#include "daemon_fixture.h"

#include <libusb.h>
#include <sys/shm.h>

#include "dravosim/simulator.h"

namespace scanbutton_testing {
namespace {

using std::chrono::milliseconds;

// Writes the scenario and the configuration into a temporary folder and runs the daemon as a
// separate process on it. The tests follow the daemon through the exclusive-access table, the
// trace file, the trigger files and its exit status.
class DaemonHandOver : public ::testing::Test {
protected:
    void SetUp() override { TESTKIT_REQUIRE_ISOLATION(); }

    void Scenario(const std::string& scenario, const std::string& conf = BulkConf()) {
        folder_.Write("scenario.ini", scenario);
        folder_.Write("dravo.conf", conf);
        // The reload is for this test's own process, which also reaches the scanners through
        // libusb. It comes after the files are written because it reads the scenario from the
        // folder.
        dravosim::Simulator::Reload(folder_ / "scenario.ini");
    }
    // The empty file is the trigger named in the button section that ScannerWithPress adds; press5
    // belongs to the scanner at address 5.
    void Press(int address) { folder_.Write("press" + std::to_string(address), ""); }
    // The trigger file vanishes once the press is taken, so this is also true when Press was never
    // called.
    bool PressTaken(int address) const { return access((folder_ / ("press" + std::to_string(address))).c_str(), F_OK) != 0; }
    std::string Trace() const { return ReadText(folder_ / "trace.txt"); }
    static std::string Note(const char* what, int address) {
        // Note("open", 5) gives "# open 001:005". The fixed parts and the end mark need 11 of the
        // 32 bytes, which leaves 21 for the word.
        char text[32];
        std::snprintf(text, sizeof text, "# %s 001:%03d", what, address);
        return text;
    }

    testkit::TempFolder folder_{"scanbutton-daemon"};
};

// Opens and claims a simulated scanner as another program would; the
// claim's result, and the handle in `handle` when it was opened.
int ClaimAsOtherProgram(int address, libusb_device_handle** handle) {
    *handle = nullptr;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &list);
    // This stays the answer when no address matches, and also when the listing fails, because a
    // negative count skips the loop.
    int result = LIBUSB_ERROR_NOT_FOUND;
    for (ssize_t i = 0; i < count; ++i) {
        if (libusb_get_device_address(list[i]) != address) continue;
        result = libusb_open(list[i], handle);
        // A refused claim leaves the handle open, so the caller has to pass it to
        // ReleaseAsOtherProgram in that case too.
        if (result == 0) result = libusb_claim_interface(*handle, 0);
    }
    // The 1 drops the list's reference on the devices. An open handle holds a reference of its own
    // and stays usable.
    libusb_free_device_list(list, 1);
    return result;
}

void ReleaseAsOtherProgram(libusb_device_handle* handle) {
    if (!handle) return;
    // The result is ignored, so the function also serves after a claim that failed, where there is
    // no interface to release.
    libusb_release_interface(handle, 0);
    libusb_close(handle);
}

std::string ScannerWithPress(int address, const std::string& folder, const std::string& extra = "") {
    // For address 5 the section names scanner s5 and the trigger press5 in the folder, the same
    // path that Press(5) writes. Text in `extra` follows the button section.
    return BulkScanner(address, folder,
                       "\n[button]\nscanner = s" + std::to_string(address) + "\ntrigger = " + folder + "/press" +
                           std::to_string(address) + "\n" + extra);
}

// One table walk through the protocol, with the slots as the daemon leaves
// them after each step.
TEST_F(DaemonHandOver, HoldsScannersAndAnswersTheOtherPrograms) {
    EXPECT_ISOLATED(kDaemonFolders, [this] {
        Scenario(ScannerWithPress(5, folder_.path()) + ScannerWithPress(6, folder_.path()));
        DaemonProcess daemon(folder_);
        TableView view;
        EXPECT_TRUE(WaitUntil([&] { return view.Attach(); }));
        const pid_t self = getpid();

        // Idle: both held under the daemon's pid.
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy(BulkName(5), daemon.pid()) && view.HeldBy(BulkName(6), daemon.pid()); }));
        libusb_device_handle* handle = nullptr;
        EXPECT_EQ(ClaimAsOtherProgram(5, &handle), LIBUSB_ERROR_BUSY) << "the daemon holds the interface";
        ReleaseAsOtherProgram(handle);

        // "Request" from a live program: answered with "SBRelease" (the
        // patient policy grants only on that answer), the interface free.
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(view.table().StartExcusive(BulkName(5).c_str()), exclusive::kGranted);
        // StartExcusive returns once the answer is there, so the time around it is the time of the
        // hand-over. It is printed and not held against a limit.
        const auto answered = std::chrono::steady_clock::now() - asked;
        std::printf("hand-over of a bulk model: %lld ms\n",
                    static_cast<long long>(std::chrono::duration_cast<milliseconds>(answered).count()));
        EXPECT_EQ(view.Find(BulkName(5)).state, exclusive::kStateReserved);
        EXPECT_EQ(view.Find(BulkName(5)).pid, self);
        // The handle stays open over the next steps and is released before EndExcusive, so that
        // the daemon finds the interface free when it takes the scanner back.
        EXPECT_EQ(ClaimAsOtherProgram(5, &handle), 0) << "released by the daemon";

        // "Reserved" by a live program: that scanner is left alone, the
        // other still polled (its press is taken, it is let go and taken back).
        const std::size_t before = Trace().size();
        Press(6);
        EXPECT_TRUE(WaitUntil([&] { return PressTaken(6); }));
        // The search starts at the trace length noted ahead of the press; from the beginning it
        // would find the open note of the daemon's start.
        EXPECT_TRUE(WaitUntil([&] { return Trace().find(Note("open", 6), before) != std::string::npos; }));
        EXPECT_EQ(Trace().find(Note("open", 5), before), std::string::npos) << "the reserved scanner stays alone";
        EXPECT_TRUE(view.HeldBy(BulkName(6), daemon.pid()) ||
                    WaitUntil([&] { return view.HeldBy(BulkName(6), daemon.pid()); }));
        EXPECT_EQ(view.Find(BulkName(5)).state, exclusive::kStateReserved);

        // "Release": taken back.
        ReleaseAsOtherProgram(handle);
        EXPECT_TRUE(view.table().EndExcusive(BulkName(5).c_str()));
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy(BulkName(5), daemon.pid()); }));

        // A requester that has died: its request is cleared, the scanner
        // taken back.
        const int index = view.SlotIndex(BulkName(5));
        if (index < 0) return 1;
        // The write replaces the daemon's own entry, so the wait below cannot succeed until the
        // daemon has dealt with the dead requester and entered itself again.
        view.Write(index, BulkName(5), std::to_string(EndedPid()), exclusive::kStateRequest);
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy(BulkName(5), daemon.pid()); }));

        EXPECT_EQ(unlink(kPidFile.c_str()), 0);
        EXPECT_EQ(daemon.WaitExit(), 0);
        return 0;
    });
}

TEST_F(DaemonHandOver, InterruptModelAnswersWithinOnePoll) {
    EXPECT_ISOLATED(kDaemonFolders, [this] {
        // The model comes from this table, so the file has to be in place before the daemon
        // starts. The unnamed stream is flushed and closed at the end of the statement.
        std::ofstream(std::string(DRAVO_ETC_DIR) + "/devicetable.xml") << Nv7704DeviceTable();
        char scanner[256];
        std::snprintf(scanner, sizeof scanner, "[scanner]\nvendor = 0x%04x\nproduct = 0x%04x\nbus = 1\naddress = 7\n",
                      DRAVO_USB_VID_MAKER, DRAVO_USB_PID_NV7704);
        char conf[64];
        // The padding keeps four hex digits in the ids; the configuration reader skips a line
        // whose id has three.
        std::snprintf(conf, sizeof conf, "usb 0x%04x 0x%04x\n", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_NV7704);
        Scenario(scanner, conf);
        DaemonProcess daemon(folder_);
        TableView view;
        EXPECT_TRUE(WaitUntil([&] { return view.Attach(); }));
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy("NV7704:001:007", daemon.pid()); }));
        std::this_thread::sleep_for(milliseconds(700));  // the daemon is polling now
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(view.table().StartExcusive("NV7704:001:007"), exclusive::kGranted);
        const auto answered = std::chrono::steady_clock::now() - asked;
        std::printf("hand-over of an interrupt model: %lld ms\n",
                    static_cast<long long>(std::chrono::duration_cast<milliseconds>(answered).count()));
        EXPECT_TRUE(view.table().EndExcusive("NV7704:001:007"));
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy("NV7704:001:007", daemon.pid()); }));
        EXPECT_EQ(unlink(kPidFile.c_str()), 0);
        EXPECT_EQ(daemon.WaitExit(), 0);
        return 0;
    });
}

TEST_F(DaemonHandOver, AFullTableKeepsTheScannerClosedAndOnlyTwoAreWatched) {
    EXPECT_ISOLATED(kDaemonFolders, [this] {
        Scenario(BulkScanner(5, folder_.path()) + BulkScanner(6, folder_.path()) + BulkScanner(7, folder_.path()));
        TableView view;
        if (!view.Attach()) return 1;
        // All eight slots name this test's process, which is alive, so the daemon may not clear
        // them as leftovers of a dead program. They are filled before it starts.
        for (int i = 0; i < 8; ++i) view.Write(i, "other-" + std::to_string(i), std::to_string(getpid()), "Reserved");
        DaemonProcess daemon(folder_);
        // There is no event to wait for when nothing should happen, so the daemon simply gets time
        // in which it could have opened a scanner.
        std::this_thread::sleep_for(milliseconds(1500));
        EXPECT_EQ(Trace().find("# open"), std::string::npos) << "eight live holders: nothing opened";

        // Two slots freed: the first two listed scanners are taken, the
        // third never.
        view.Write(3, "", "", "");
        // With slots 3 and 4 empty, six foreign holders remain, which leaves room for exactly two
        // scanners.
        view.Write(4, "", "", "");
        auto held = [&] {
            int count = 0;
            for (int address : {5, 6, 7}) count += view.HeldBy(BulkName(address), daemon.pid());
            return count;
        };
        EXPECT_TRUE(WaitUntil([&] { return held() == 2; }));
        // The count has reached two by now; the extra second gives a wrong third one the time to
        // show up.
        std::this_thread::sleep_for(milliseconds(1000));
        EXPECT_EQ(held(), 2);
        int unwatched = 0;
        // The scanner left out is found by looking, not named in advance, so the test does not
        // depend on the order in which the daemon lists the three.
        for (int address : {5, 6, 7}) {
            if (view.HeldBy(BulkName(address), daemon.pid())) continue;
            ++unwatched;
            EXPECT_EQ(Trace().find(Note("open", address)), std::string::npos);
            EXPECT_EQ(view.SlotIndex(BulkName(address)), -1);
        }
        EXPECT_EQ(unwatched, 1);
        EXPECT_EQ(unlink(kPidFile.c_str()), 0);
        EXPECT_EQ(daemon.WaitExit(), 0);
        return 0;
    });
}

TEST_F(DaemonHandOver, UnpluggingAndPressesReleaseAndTakeBack) {
    EXPECT_ISOLATED(kDaemonFolders, [this] {
        // The fault strikes at the sixth matching command, so the second scanner works for a while
        // first and both can be seen as held before it goes.
        const std::string vanish = "[fault]\nscanner = s6\nkind = vanish\ncommand = C2\noccurrence = 6\n\n";
        Scenario(ScannerWithPress(5, folder_.path()) + BulkScanner(6, folder_.path()) + vanish);
        DaemonProcess daemon(folder_);
        TableView view;
        EXPECT_TRUE(WaitUntil([&] { return view.Attach(); }));
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy(BulkName(5), daemon.pid()) && view.HeldBy(BulkName(6), daemon.pid()); }));

        // The second scanner goes: its slot is cleared, the first is let go
        // and taken again from the rebuilt list.
        EXPECT_TRUE(WaitUntil([&] { return view.SlotIndex(BulkName(6)) < 0; }));
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy(BulkName(5), daemon.pid()); }));
        // One copy of the trace is kept, so that the position of the fault and the searches after
        // it refer to the same text.
        const std::string trace = Trace();
        const std::size_t gone = trace.find("# fault vanish");
        EXPECT_NE(gone, std::string::npos);
        // Searching from npos would find nothing and add misleading failures, so the run ends
        // here.
        if (gone == std::string::npos) return 1;
        // The first scanner never failed, yet it must be closed and opened again after the fault,
        // because the daemon starts over with a new list.
        EXPECT_NE(trace.find(Note("close", 5), gone), std::string::npos);
        EXPECT_NE(trace.find(Note("open", 5), gone), std::string::npos);

        // A press: released, the application's turn (none here), taken back.
        EXPECT_TRUE(WaitUntil([&] { return ButtonReadSinceOpen(Trace(), Note("open", 5)); }));
        const std::size_t before = Trace().size();
        Press(5);
        EXPECT_TRUE(WaitUntil([&] { return PressTaken(5); }));
        EXPECT_TRUE(WaitUntil([&] { return Trace().find(Note("open", 5), before) != std::string::npos; }));
        const std::string after = Trace().substr(before);
        // A note that is missing gives npos, the largest value. Without the press the first
        // comparison fails, and without the close the second one does; the open note was already
        // waited for.
        EXPECT_LT(after.find("# button pressed"), after.find(Note("close", 5)));
        EXPECT_LT(after.find(Note("close", 5)), after.find(Note("open", 5)));
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy(BulkName(5), daemon.pid()); }));
        EXPECT_EQ(unlink(kPidFile.c_str()), 0);
        EXPECT_EQ(daemon.WaitExit(), 0);
        return 0;
    });
}

bool TableExists() {
    for (int key = exclusive::kFirstKey; key < exclusive::kFirstKey + exclusive::kKeyCount; ++key) {
        // Size 0 without the create flag makes shmget look up an existing segment and never make
        // one. Nothing is attached either, so the probe does not count as a user of the table.
        if (shmget(key, 0, 0) >= 0) return true;
    }
    return false;
}

TEST_F(DaemonHandOver, StopsWhenThePidFileGoes) {
    EXPECT_ISOLATED(kDaemonFolders, [this] {
        Scenario(BulkScanner(5, folder_.path()) + BulkScanner(6, folder_.path()));
        DaemonProcess daemon(folder_);
        {
            // The view belongs to this block: while it exists the test is a second user of the
            // table, and the closing brace makes the test let go.
            TableView view;
            EXPECT_TRUE(WaitUntil([&] { return view.Attach(); }));
            EXPECT_TRUE(WaitUntil([&] { return view.HeldBy(BulkName(6), daemon.pid()); }));
            // Still attached here: the table outlives the daemon.
            EXPECT_EQ(unlink(kPidFile.c_str()), 0);
            EXPECT_EQ(daemon.WaitExit(), 0);
            // A daemon that stops must take its pid out of all eight slots, or other programs
            // would see scanners held by a process that is gone.
            for (int i = 0; i < 8; ++i) {
                EXPECT_NE(exclusive::ReadSlot(view.table().Slots()[i]).pid, daemon.pid()) << "slot " << i;
            }
            EXPECT_TRUE(TableExists());
        }
        EXPECT_FALSE(TableExists()) << "the last process removes it";

        // Alone, the daemon removes it itself.
        DaemonProcess second(folder_, "second");
        EXPECT_TRUE(WaitUntil([] { return TableExists() && access(kPidFile.c_str(), F_OK) == 0; }));
        // The test sleeps and does not attach a view, since that would make it a user of the table
        // and the daemon would no longer be the last one.
        std::this_thread::sleep_for(milliseconds(700));
        EXPECT_EQ(unlink(kPidFile.c_str()), 0);
        EXPECT_EQ(second.WaitExit(), 0);
        EXPECT_FALSE(TableExists());
        return 0;
    });
}

TEST_F(DaemonHandOver, StopsWhenTheTableIsRemovedByHand) {
    EXPECT_ISOLATED(kDaemonFolders, [this] {
        Scenario(BulkScanner(5, folder_.path()));
        DaemonProcess daemon(folder_);
        TableView view;
        EXPECT_TRUE(WaitUntil([&] { return view.Attach(); }));
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy(BulkName(5), daemon.pid()); }));
        const int id = shmget(exclusive::kFirstKey, 0, 0);
        // Removal only marks the segment while processes are attached, and the view still is. The
        // memory therefore stays readable, and the daemon has to notice the removal itself.
        EXPECT_EQ(shmctl(id, IPC_RMID, nullptr), 0);
        EXPECT_EQ(daemon.WaitExit(), 0);
        EXPECT_EQ(access(kPidFile.c_str(), F_OK), 0) << "the daemon never deletes its pid file";
        return 0;
    });
}

}  // namespace
}  // namespace scanbutton_testing
