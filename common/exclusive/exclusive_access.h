// The exclusive-access table: one System V shared-memory segment of eight
// slots, guarded by one semaphore, recording which process holds which
// scanner. The backend, the tool library and the scan-button daemon all read
// and write it, so its layout is fixed byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace exclusive {

constexpr char kMagic[] = "DravoExcusive";
constexpr std::size_t kMagicLength = 13;
constexpr std::size_t kSlotCount = 8;
constexpr std::size_t kNameSize = 64;
constexpr std::size_t kPidSize = 10;
constexpr std::size_t kStateSize = 15;
constexpr std::size_t kSlotSize = kNameSize + kPidSize + kStateSize;  // 89
constexpr std::size_t kSlotsOffset = 14;
constexpr std::size_t kSegmentSize = kSlotsOffset + kSlotCount * kSlotSize;  // 726
// Behind the slots, in segments this code creates: per slot, the holder's
// pid and its start time (clock ticks after boot, /proc/<pid>/stat field
// 22), so that a process number reused by an unrelated process is not taken
// for the holder. Programs that keep no stamps still find the 726 bytes
// above where they expect them; a stamp whose pid is not the slot's is
// ignored.
struct HolderStamp {
    int32_t pid;
    uint32_t reserved;
    uint64_t startTime;  // 0: unknown
};
static_assert(sizeof(HolderStamp) == 16, "stamp layout");
constexpr std::size_t kStampsOffset = 728;  // the first 8-byte boundary after the slots
constexpr std::size_t kStampedSegmentSize = kStampsOffset + kSlotCount * sizeof(HolderStamp);  // 856
constexpr int kFirstKey = 0x43A0BC;
constexpr int kKeyCount = 10;

constexpr char kStateReserved[] = "Reserved";
constexpr char kStateRelease[] = "Release";
constexpr char kStateRequest[] = "Request";
constexpr char kStateSBReserved[] = "SBReserved";
constexpr char kStateSBRelease[] = "SBRelease";

// Results of StartExcusive, in SANE status values.
constexpr int kGranted = 0;
constexpr int kBusy = 3;        // SANE_STATUS_DEVICE_BUSY
constexpr int kFailed = 4;      // SANE_STATUS_INVAL: semaphore or argument failure
constexpr int kNoFreeSlot = 10; // SANE_STATUS_NO_MEM
constexpr int kAccessDenied = 11;  // SANE_STATUS_ACCESS_DENIED: the table exists, this user may not use it

struct Slot {
    char name[kNameSize];
    char pid[kPidSize];
    char state[kStateSize];
};
static_assert(sizeof(Slot) == kSlotSize, "slot layout is shared with other programs");

// A slot as read back, checked: every field terminated inside its field, the
// pid digits only, the state a known word. A slot that fails counts as free.
struct SlotView {
    bool valid = false;
    std::string name;
    int pid = 0;  // 0: none
    std::string state;
};
SlotView ReadSlot(const Slot& slot);

// Strict parse of a pid field: 1 to 9 digits, nothing else; 0 otherwise.
int ParsePid(const char* text, std::size_t size);

// True when the process lives (signals may be refused: it still lives). Pid
// texts shorter than two characters count as not running.
bool IsProcessRunning(int pid);

// The start time of a process (/proc/<pid>/stat field 22); false when it
// cannot be read.
bool ReadProcessStartTime(int pid, uint64_t* startTime);

using LogFunction = void (*)(int level, const char* function, const char* message);

// How one kind of user takes part in the protocol.
struct ExclusivePolicy {
    int handOverChecks;          // looks at the slot while waiting for the daemon to give it up
    int handOverSleepMs;         // pause between two looks
    bool handOverTimeOutGrants;  // no answer: go ahead (true) or report busy (false)
    // A slot for the name whose holder is gone ("Reserved" or "Request"
    // without a live holder, or fields that do not read back) is taken at
    // once instead of waiting for a hand-over nobody will give.
    bool takeStaleSlots;
    bool attachPerStart;         // attach at each start, detach at each end
};

// The backend: attaches once, waits about a second for the daemon and then
// goes ahead.
constexpr ExclusivePolicy kBackendPolicy = {100, 10, true, false, false};
// The tools: attach per hold, wait about four seconds and give up.
constexpr ExclusivePolicy kToolPolicy = {400, 10, false, true, true};

class ExclusiveAccessTable {
public:
    explicit ExclusiveAccessTable(LogFunction log = nullptr, const ExclusivePolicy& policy = kBackendPolicy);
    ~ExclusiveAccessTable();
    ExclusiveAccessTable(const ExclusiveAccessTable&) = delete;
    ExclusiveAccessTable& operator=(const ExclusiveAccessTable&) = delete;

    // Attaches the table (creating it when none exists) and its semaphore:
    // kGranted, kFailed, or kAccessDenied when a table exists that this
    // user may not open; never a second table beside it.
    int Attach();
    bool InitShareMemory() { return Attach() == kGranted; }
    bool p();
    bool v();
    int StartExcusive(const char* name);
    bool EndExcusive(const char* name);
    int ReleaseShareMemory();

    // What the scan-button daemon needs beyond the slot protocol above.
    // The key the segment is registered under: 0 once it was removed (by
    // another process or by hand) or when none is attached.
    int RegisteredKey() const;
    // Writes the magic again over a damaged header.
    void RepairHeader();
    // Writes this process's pid and `state` into slot `index`.
    void HoldSlot(int index, const char* state);
    // Whether the process under `pid` in slot `index` still holds it.
    bool IsSlotHolderRunning(int index, int pid) const;

    int OwnSlotIndex() const { return m_ownSlot; }
    Slot* Slots() { return m_slots; }
    bool IsAttached() const { return m_segment != nullptr; }

    // How long p() waits for the semaphore before it looks whether the
    // semaphore was left taken by a process that is gone.
    static constexpr int kSemaphoreTimeoutMs = 5000;
    const ExclusivePolicy& Policy() const { return m_policy; }

private:
    int CreateControlFile(const char* name);
    bool DeleteControlFile(const char* name);
    int WaitForHandOver();
    int TakeNamedSlot(int index, const SlotView& slot, int own);
    bool NamesDevice(const Slot& raw, const SlotView& view, const char* name) const;
    void WriteSlot(int index, const char* name, const char* state);
    void Log(int level, const char* function, const char* message) const;
    int AttachExisting();
    int CreateSegment();
    int AttachWhenMagicAppears(int key);
    static constexpr int kMagicLooks = 50;
    static constexpr int kMagicLookSleepMs = 2;
    int OpenSemaphore();
    void UseSegment(int id, int key, void* address);
    bool SemaphoreDown();
    bool RecoverStuckSemaphore();
    bool IsHolderRunning(std::size_t index, int pid) const;
    void Stamp(std::size_t index, bool holding);

    LogFunction m_log;
    ExclusivePolicy m_policy;
    int m_shmId = -1;
    int m_semId = -1;
    int m_key = -1;
    unsigned char* m_segment = nullptr;
    Slot* m_slots = nullptr;
    unsigned char* m_stamps = nullptr;  // null in a segment without stamps
    int m_ownSlot = -1;
};

}  // namespace exclusive
