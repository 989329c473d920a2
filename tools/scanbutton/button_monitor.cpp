#include "button_monitor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "button_query.h"
#include "device_discovery.h"
#include "dravo_paths.h"
#include "scan_launch.h"
#include "share_memory.h"
#include "single_instance.h"

std::mutex g_mutex;

namespace {

using exclusive::SlotView;

// Set when the second thread cannot start, so that the first ends too.
std::atomic<bool> g_stopThreads{false};

// Whose turn it is, under g_mutex. The threads take turns: a pause after
// unlocking alone does not make sure the other thread gets the mutex, and a
// taking cycle run twice in a row would open scanners it already holds.
enum class Turn { kTake, kWatch };
Turn g_turn = Turn::kTake;
bool g_oneThreadEnded = false;  // the other waits for no turn then
std::condition_variable g_turnChanged;

void WaitForTurn(std::unique_lock<std::mutex>& lock, Turn turn) {
    while (g_turn != turn && !g_oneThreadEnded && !g_stopThreads) {
        g_turnChanged.wait_for(lock, std::chrono::microseconds(kPollPauseUs));
    }
}

void PassTurn(Turn next) {
    g_turn = next;
    g_turnChanged.notify_all();
}

// Ends a thread: unlocks, pauses, lets the other thread stop waiting.
int EndThread(std::unique_lock<std::mutex>& lock) {
    g_oneThreadEnded = true;
    g_turnChanged.notify_all();
    lock.unlock();
    usleep(kPollPauseUs);
    return 0;
}

void Pause() { usleep(kPollPauseUs); }

bool ShouldRun() { return !g_stopThreads && PidFileExists(); }

int WatchedCount() { return std::min(g_iDeviceNum, kWatchedDevices); }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void ClearOwnReservedSlotsLocked() {
    p();
    ClearOwnReservedSlots();
    v();
}

// ---- GetDeviceHandle ----

enum class SlotOutcome { kOpen, kSkip, kNoSlot };

// Decides, under the semaphore, whether the daemon may take the device: a
// running holder keeps it (a request it made is answered), a stale slot is
// cleared, and a device without a slot gets a free one.
SlotOutcome PrepareSlot(const char* device) {
    p();
    const int index = FindDeviceSlot(device);
    if (index >= 0) {
        const SlotView slot = ReadDeviceSlot(index);
        if (SlotHolderRuns(index, slot)) {
            if (slot.state == exclusive::kStateRequest) SetSlotState(index, exclusive::kStateSBRelease);
            v();
            return SlotOutcome::kSkip;
        }
        ClearSlotHolder(index);
        v();
        return SlotOutcome::kOpen;
    }
    const int free = FindFreeSlot();
    if (free < 0) {
        v();
        return SlotOutcome::kNoSlot;
    }
    NameSlot(free, device);
    v();
    return SlotOutcome::kOpen;
}

// Takes the watched devices; true when the attempt succeeded (the last
// device that reached the claim and the probe decides).
bool TakeDevices() {
    int outcome = 1;
    for (int i = 0; i < WatchedCount(); ++i) {
        ACTIVE_DEVICE_INFO& entry = g_taActiveDevList[i];
        const SlotOutcome slot = PrepareSlot(entry.name.c_str());
        if (slot == SlotOutcome::kNoSlot) break;
        if (slot == SlotOutcome::kSkip) continue;
        if (libusb_open(entry.device, &entry.handle) != 0 || !entry.handle) {
            entry.handle = nullptr;
            continue;
        }
        outcome = libusb_claim_interface(entry.handle, entry.iInterfaceIndex);
        if (outcome < 0) {
            libusb_close(entry.handle);
            entry.handle = nullptr;
            continue;
        }
        p();
        const int index = FindDeviceSlot(entry.name.c_str());
        if (index >= 0) HoldSlot(index);
        v();
        outcome = CheckButtonStatus(i) == -1 ? 0 : 1;
    }
    return outcome == 1;
}

// ---- ScanButtonMonitor ----

enum class PollOutcome { kNextDevice, kReleaseStep, kUnanswered };

// The slots of one device, under the semaphore: requests are answered,
// devices in use skipped, ended uses and dead holders lead to the release
// step. kUnanswered: no slot decided, the button may be asked.
PollOutcome ExamineSlots(int deviceIndex) {
    const std::string& device = g_taActiveDevList[deviceIndex].name;
    p();
    for (int i = 0; i < static_cast<int>(exclusive::kSlotCount); ++i) {
        const SlotView slot = ReadDeviceSlot(i);
        if (!slot.valid || slot.name.empty() || slot.name.compare(0, device.size(), device) != 0) continue;
        const bool request = StartsWith(slot.state, exclusive::kStateRequest);
        const bool reserved = StartsWith(slot.state, exclusive::kStateReserved);
        if (request || reserved) {
            if (!SlotHolderRuns(i, slot)) {
                ClearSlotHolder(i);
                v();
                return PollOutcome::kReleaseStep;
            }
            if (request) {
                DoReleaseDevice(deviceIndex);
                SetSlotState(i, exclusive::kStateSBRelease);
            }
            v();
            return PollOutcome::kNextDevice;
        }
        if (StartsWith(slot.state, exclusive::kStateRelease)) {
            v();
            return PollOutcome::kReleaseStep;
        }
    }
    v();
    return PollOutcome::kUnanswered;
}

// One poll over the watched devices: true when polling may go on.
bool PollDevices() {
    bool pressed = false;
    bool failed = false;
    for (int i = 0; i < WatchedCount(); ++i) {
        const PollOutcome outcome = ExamineSlots(i);
        if (outcome == PollOutcome::kReleaseStep) return false;
        if (outcome == PollOutcome::kNextDevice) continue;
        const int status = CheckButtonStatus(i);
        if (status == -1) failed = true;
        if (status == 1) {
            ACTIVE_DEVICE_INFO& entry = g_taActiveDevList[i];
            std::string name = entry.name;
            StrTrim(name.data());
            entry.name = name.c_str();
            DoReleaseDevice(i);
            char folder[] = DRAVO_IMAGE_DIR "/";
            DoScan(folder, entry.name.c_str());
            pressed = true;
        }
    }
    return !pressed && !failed;
}

void ReleaseStep() {
    if (g_iDeviceNum >= 1) DoReleaseDevice(0);
    if (g_iDeviceNum >= 2) DoReleaseDevice(1);
    ClearOwnReservedSlotsLocked();
}

}  // namespace

void DoReleaseDevice(int index) {
    ACTIVE_DEVICE_INFO& entry = g_taActiveDevList[index];
    if (!entry.handle) return;
    libusb_release_interface(entry.handle, entry.iInterfaceIndex);
    libusb_close(entry.handle);
    entry.handle = nullptr;
}

void DoReleaseAllDevice() {
    if (g_iDeviceNum >= 1) DoReleaseDevice(0);
    if (g_iDeviceNum >= 2) DoReleaseDevice(1);
}

int GetDeviceHandle() {
    for (;;) {
        std::unique_lock<std::mutex> lock(g_mutex);
        WaitForTurn(lock, Turn::kTake);
        g_iDeviceNum = 0;
        if (!ShouldRun()) return EndThread(lock);
        for (;;) {
            if (GetShareMemoryKey() == 0) {
                DoReleaseAllDevice();
                return EndThread(lock);
            }
            RepairShareMemoryHeader();
            const bool listed = GetDeviceList(&g_iDeviceNum) == 1 && g_iDeviceNum >= 1;
            if (listed && TakeDevices()) break;
            if (listed) DoReleaseAllDevice();
            Pause();
            g_iDeviceNum = 0;
            if (!ShouldRun()) return EndThread(lock);
        }
        p();
        ClearSlotsWithoutState();
        v();
        PassTurn(Turn::kWatch);
        lock.unlock();
        Pause();
    }
}

int ScanButtonMonitor() {
    for (;;) {
        std::unique_lock<std::mutex> lock(g_mutex);
        WaitForTurn(lock, Turn::kWatch);
        bool countChanged = false;
        for (;;) {
            if (!ShouldRun()) {
                DoReleaseAllDevice();
                ClearOwnReservedSlotsLocked();
                return EndThread(lock);
            }
            if (GetShareMemoryKey() == 0) {
                DoReleaseAllDevice();
                return EndThread(lock);
            }
            RepairShareMemoryHeader();
            int count = 0;
            GetDeviceNumber(&count);
            if (count != g_iDeviceNum) {
                // A scanner was plugged or unplugged: let both go and let
                // GetDeviceHandle list them again.
                DoReleaseAllDevice();
                ClearOwnReservedSlotsLocked();
                Pause();
                countChanged = true;
                break;
            }
            if (!PollDevices()) break;
            Pause();
        }
        if (!countChanged) ReleaseStep();
        PassTurn(Turn::kTake);
        lock.unlock();
        Pause();
    }
}

int StartButtonMonitor() {
    if (!CheckIsRunnable()) return 0;
    g_stopThreads = false;
    g_turn = Turn::kTake;
    g_oneThreadEnded = false;
    std::thread taker;
    try {
        taker = std::thread(GetDeviceHandle);
    } catch (...) {
        return 0;
    }
    try {
        std::thread watcher(ScanButtonMonitor);
        taker.join();
        watcher.join();
    } catch (...) {
        g_stopThreads = true;
        taker.join();
        g_stopThreads = false;
    }
    return 0;
}
