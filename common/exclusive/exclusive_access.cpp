#include "exclusive_access.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <grp.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <thread>
#include <unistd.h>

namespace exclusive {
namespace {

const char* const kKnownStates[] = {kStateReserved, kStateRelease, kStateRequest, kStateSBReserved,
                                    kStateSBRelease};

bool IsTerminatedWithin(const char* field, std::size_t size) {
    return std::memchr(field, '\0', size) != nullptr;
}

bool IsKnownState(const std::string& state) {
    for (const char* known : kKnownStates) {
        if (state == known) return true;
    }
    return false;
}

// Users of different accounts share the table: the scanner group when the
// system has one, everybody otherwise.
struct Permissions {
    int mode;
    gid_t group;
    bool hasGroup;
};

Permissions TablePermissions() {
    struct group* scanner = getgrnam("scanner");
    if (scanner) return {0660, scanner->gr_gid, true};
    return {0666, 0, false};
}

std::string OwnPidText() { return std::to_string(static_cast<int>(getpid())); }

// The fields of /proc/<pid>/stat after the process name (which may hold
// blanks and parentheses), from field 3 on; empty when unreadable.
std::string StatFieldsAfterName(int pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (!f) return {};
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    return close ? std::string(close + 1) : std::string();
}

bool ProcessIsZombie(int pid) {
    const std::string fields = StatFieldsAfterName(pid);
    return fields.size() > 1 && fields[0] == ' ' && fields[1] == 'Z';
}

// Read at each use, never kept: a forked child is another process.
uint64_t OwnStartTime() {
    uint64_t value = 0;
    return ReadProcessStartTime(static_cast<int>(getpid()), &value) ? value : 0;
}

constexpr int kNoTable = -1;  // AttachExisting: no table under any key

bool Denied(int error) { return error == EACCES || error == EPERM; }

void CopyField(char* field, std::size_t size, const char* text) {
    std::memset(field, 0, size);
    std::snprintf(field, size, "%s", text ? text : "");
}

}  // namespace

int ParsePid(const char* text, std::size_t size) {
    if (!text) return 0;
    std::size_t length = 0;
    while (length < size && text[length] != '\0') {
        if (text[length] < '0' || text[length] > '9') return 0;
        ++length;
    }
    if (length == 0 || length >= size || length > 9) return 0;
    int pid = 0;
    for (std::size_t i = 0; i < length; ++i) pid = pid * 10 + (text[i] - '0');
    return pid;
}

bool IsProcessRunning(int pid) {
    if (pid < 10) return false;  // one-digit pid texts were never taken for a holder
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    return !ProcessIsZombie(pid);
}

bool ReadProcessStartTime(int pid, uint64_t* startTime) {
    if (pid <= 0 || !startTime) return false;
    const std::string fields = StatFieldsAfterName(pid);
    const char* p = fields.c_str();
    for (int field = 3; field < 22; ++field) {  // the start time is field 22
        while (*p == ' ') ++p;
        while (*p && *p != ' ') ++p;
        if (!*p) return false;
    }
    while (*p == ' ') ++p;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(p, &end, 10);
    if (end == p || errno != 0 || (*end != ' ' && *end != '\0' && *end != '\n')) return false;
    *startTime = value;
    return true;
}

SlotView ReadSlot(const Slot& slot) {
    SlotView view;
    if (!IsTerminatedWithin(slot.name, kNameSize) || !IsTerminatedWithin(slot.pid, kPidSize) ||
        !IsTerminatedWithin(slot.state, kStateSize)) {
        return view;
    }
    view.name = slot.name;
    view.state = slot.state;
    if (slot.pid[0] != '\0') {
        view.pid = ParsePid(slot.pid, kPidSize);
        if (view.pid == 0) return view;
    }
    if (view.name.empty()) {
        view.valid = true;  // a free slot, whatever else it holds
        return view;
    }
    view.valid = IsKnownState(view.state);
    return view;
}

ExclusiveAccessTable::ExclusiveAccessTable(LogFunction log, const ExclusivePolicy& policy)
    : m_log(log), m_policy(policy) {}

ExclusiveAccessTable::~ExclusiveAccessTable() {
    if (m_segment) ReleaseShareMemory();
}

void ExclusiveAccessTable::Log(int level, const char* function, const char* message) const {
    if (m_log) m_log(level, function, message);
}

void ExclusiveAccessTable::UseSegment(int id, int key, void* address) {
    m_shmId = id;
    m_key = key;
    m_segment = static_cast<unsigned char*>(address);
    m_stamps = nullptr;
    struct shmid_ds ds;
    if (shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_segsz >= kStampedSegmentSize) m_stamps = m_segment + kStampsOffset;
}

// kGranted when a table was attached, kNoTable when no key holds one,
// kAccessDenied when a segment exists that this user may not attach.
int ExclusiveAccessTable::AttachExisting() {
    for (int key = kFirstKey; key < kFirstKey + kKeyCount; ++key) {
        const int id = shmget(key, kSegmentSize, 0);
        if (id < 0) {
            if (Denied(errno)) return kAccessDenied;
            continue;  // nothing there, or a smaller segment of another program
        }
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            // Taking this for "no table" would make a second table beside
            // the one the other users hold the scanners in.
            return Denied(errno) ? kAccessDenied : kFailed;
        }
        if (std::memcmp(address, kMagic, kMagicLength) == 0) {
            UseSegment(id, key, address);
            return kGranted;
        }
        shmdt(address);
    }
    return kNoTable;
}

// kGranted once the magic is there, kAccessDenied when the segment may not
// be attached, kNoTable when it never shows the magic.
int ExclusiveAccessTable::AttachWhenMagicAppears(int key) {
    const int id = shmget(key, kSegmentSize, 0);
    if (id < 0) return Denied(errno) ? kAccessDenied : kNoTable;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) return Denied(errno) ? kAccessDenied : kNoTable;
    for (int look = 0; look < kMagicLooks; ++look) {
        if (std::memcmp(address, kMagic, kMagicLength) == 0) {
            UseSegment(id, key, address);
            return kGranted;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kMagicLookSleepMs));
    }
    shmdt(address);
    return kNoTable;
}

int ExclusiveAccessTable::CreateSegment() {
    const Permissions perms = TablePermissions();
    for (int key = kFirstKey; key < kFirstKey + kKeyCount; ++key) {
        const int id = shmget(key, kStampedSegmentSize, IPC_CREAT | IPC_EXCL | perms.mode);
        // Another process may have created the table a moment ago: use it
        // once its magic is there, rather than start a second table.
        if (id < 0 && errno == EEXIST) {
            const int found = AttachWhenMagicAppears(key);
            if (found != kNoTable) return found;
        }
        if (id < 0) continue;
        if (perms.hasGroup) {
            struct shmid_ds ds;
            if (shmctl(id, IPC_STAT, &ds) == 0) {
                ds.shm_perm.gid = perms.group;
                shmctl(id, IPC_SET, &ds);
            }
        }
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) return kFailed;
        UseSegment(id, key, address);
        std::memcpy(m_segment, kMagic, kMagicLength);
        m_segment[kMagicLength] = 0;
        std::memset(m_segment + kSlotsOffset, 0, kStampedSegmentSize - kSlotsOffset);
        return kGranted;
    }
    return kFailed;
}

int ExclusiveAccessTable::OpenSemaphore() {
    const Permissions perms = TablePermissions();
    int id = semget(m_key, 1, IPC_CREAT | IPC_EXCL | perms.mode);
    if (id >= 0) {
        if (perms.hasGroup) {
            struct semid_ds ds;
            if (semctl(id, 0, IPC_STAT, &ds) == 0) {
                ds.sem_perm.gid = perms.group;
                semctl(id, 0, IPC_SET, &ds);
            }
        }
        if (semctl(id, 0, SETVAL, 1) != 0) return kFailed;
    } else if (errno == EEXIST) {
        id = semget(m_key, 1, 0);
        // Getting the id asks for no right; reading the value does.
        if (id >= 0 && semctl(id, 0, GETVAL) < 0 && Denied(errno)) return kAccessDenied;
    }
    if (id < 0) return Denied(errno) ? kAccessDenied : kFailed;
    m_semId = id;
    return kGranted;
}

int ExclusiveAccessTable::Attach() {
    Log(4, "InitShareMemory", "start");
    // One attachment per table: attaching again at every open would leave
    // attachments behind and keep the segment alive for ever.
    int result = kGranted;
    if (!m_segment) {
        result = AttachExisting();
        if (result == kNoTable) result = CreateSegment();
    }
    if (result == kGranted) {
        m_slots = reinterpret_cast<Slot*>(m_segment + kSlotsOffset);
        if (m_semId < 0) result = OpenSemaphore();
    }
    if (result == kAccessDenied) {
        Log(1, "InitShareMemory",
            "the scanner table exists but this user may not open it: scanning needs root or membership "
            "of group 'scanner'");
    } else if (result != kGranted) {
        Log(1, "InitShareMemory", "failed to attach the exclusive-access segment");
    }
    Log(4, "InitShareMemory", "end");
    return result;
}

bool ExclusiveAccessTable::SemaphoreDown() {
    struct sembuf op = {0, -1, SEM_UNDO};
    struct timespec timeout = {kSemaphoreTimeoutMs / 1000, (kSemaphoreTimeoutMs % 1000) * 1000000L};
    while (semtimedop(m_semId, &op, 1, &timeout) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool ExclusiveAccessTable::p() {
    if (m_semId < 0) return false;
    if (SemaphoreDown()) return true;
    return errno == EAGAIN && RecoverStuckSemaphore() && SemaphoreDown();
}

// Every operation here undoes itself when its process dies, but a program
// that does not (or a stray semctl) can leave the semaphore at 0 for good.
// It is reset when whoever last changed it is gone (or is this process,
// which is waiting for it): a live process that holds it keeps it.
bool ExclusiveAccessTable::RecoverStuckSemaphore() {
    if (semctl(m_semId, 0, GETVAL) != 0) return false;
    const int last = semctl(m_semId, 0, GETPID);
    if (last > 0 && last != static_cast<int>(getpid()) && IsProcessRunning(last)) return false;
    Log(1, "p", "the table's semaphore was left taken by a process that is gone: reset");
    return semctl(m_semId, 0, SETVAL, 1) == 0;
}

bool ExclusiveAccessTable::v() {
    if (m_semId < 0) return false;
    struct sembuf op = {0, 1, SEM_UNDO};
    while (semop(m_semId, &op, 1) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void ExclusiveAccessTable::WriteSlot(int index, const char* name, const char* state) {
    Slot& slot = m_slots[index];
    if (name) CopyField(slot.name, kNameSize, name);
    CopyField(slot.pid, kPidSize, OwnPidText().c_str());
    CopyField(slot.state, kStateSize, state);
    Stamp(static_cast<std::size_t>(index), true);
}

void ExclusiveAccessTable::Stamp(std::size_t index, bool holding) {
    if (!m_stamps) return;
    HolderStamp stamp{};
    if (holding) {
        stamp.pid = static_cast<int32_t>(getpid());
        stamp.startTime = OwnStartTime();
    }
    std::memcpy(m_stamps + index * sizeof(HolderStamp), &stamp, sizeof stamp);
}

// A live process under the slot's pid, and the same process that took the
// slot when its stamp says so: a number reused since counts as free.
bool ExclusiveAccessTable::IsHolderRunning(std::size_t index, int pid) const {
    if (!IsProcessRunning(pid)) return false;
    if (!m_stamps) return true;
    HolderStamp stamp;
    std::memcpy(&stamp, m_stamps + index * sizeof(HolderStamp), sizeof stamp);
    if (stamp.pid != pid || stamp.startTime == 0) return true;  // written by a program without stamps
    uint64_t startTime = 0;
    if (!ReadProcessStartTime(pid, &startTime)) return true;  // cannot tell: keep it held
    return startTime == stamp.startTime;
}

int ExclusiveAccessTable::RegisteredKey() const {
    if (m_shmId < 0) return 0;
    struct shmid_ds ds;
    if (shmctl(m_shmId, IPC_STAT, &ds) != 0) return 0;
    return static_cast<int>(ds.shm_perm.__key);  // IPC_PRIVATE (0) once marked for removal
}

void ExclusiveAccessTable::RepairHeader() {
    if (!m_segment || std::memcmp(m_segment, kMagic, kMagicLength) == 0) return;
    std::memcpy(m_segment, kMagic, kMagicLength);
    m_segment[kMagicLength] = 0;
}

void ExclusiveAccessTable::HoldSlot(int index, const char* state) {
    if (!m_slots || index < 0 || index >= static_cast<int>(kSlotCount)) return;
    WriteSlot(index, nullptr, state);
}

bool ExclusiveAccessTable::IsSlotHolderRunning(int index, int pid) const {
    if (index < 0 || index >= static_cast<int>(kSlotCount)) return false;
    return IsHolderRunning(static_cast<std::size_t>(index), pid);
}

int ExclusiveAccessTable::StartExcusive(const char* name) {
    Log(4, "StartExcusive", "start");
    int result = kFailed;
    if (!m_policy.attachPerStart || InitShareMemory()) result = CreateControlFile(name);
    Log(4, "StartExcusive", "end");
    return result;
}

bool ExclusiveAccessTable::NamesDevice(const Slot& raw, const SlotView& view, const char* name) const {
    if (view.valid) return view.name == name;
    // A slot whose other fields do not read back still names its device.
    return m_policy.takeStaleSlots && IsTerminatedWithin(raw.name, kNameSize) && std::strcmp(raw.name, name) == 0;
}

int ExclusiveAccessTable::CreateControlFile(const char* name) {
    if (!m_slots || !name || !*name || std::strlen(name) >= kNameSize) return kFailed;
    const int own = static_cast<int>(getpid());
    // Each device starts afresh: a slot kept from an earlier device must not
    // stand in for this one.
    m_ownSlot = -1;

    if (!p()) return kFailed;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        const SlotView slot = ReadSlot(m_slots[i]);
        if (!NamesDevice(m_slots[i], slot, name)) continue;
        m_ownSlot = static_cast<int>(i);
        return TakeNamedSlot(m_ownSlot, slot, own);
    }

    // No slot names the device: take a free one, or one whose holder is gone.
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        const SlotView slot = ReadSlot(m_slots[i]);
        if (slot.valid && !slot.name.empty() && slot.pid != 0 && IsHolderRunning(i, slot.pid)) continue;
        WriteSlot(static_cast<int>(i), name, kStateReserved);
        m_ownSlot = static_cast<int>(i);
        return v() ? kGranted : kFailed;
    }
    Log(1, "CreateControlFile", "no free slot");
    return v() ? kNoFreeSlot : kFailed;
}

int ExclusiveAccessTable::TakeNamedSlot(int index, const SlotView& slot, int own) {
    // Entered with the semaphore held; every way out gives it back.
    auto grant = [&] {
        WriteSlot(index, nullptr, kStateReserved);
        return v() ? kGranted : kFailed;
    };
    auto askDaemon = [&] {
        WriteSlot(index, nullptr, kStateRequest);
        return v() ? WaitForHandOver() : kFailed;
    };
    const bool holderLives = slot.pid != 0 && IsHolderRunning(static_cast<std::size_t>(index), slot.pid);
    if (!slot.valid) return grant();  // only a stale-slot policy gets here
    if (slot.state == kStateSBReserved) return askDaemon();
    if (slot.state == kStateSBRelease || slot.state == kStateRelease) return grant();
    if (slot.state == kStateRequest) {
        if (slot.pid != own && holderLives) return v() ? kBusy : kFailed;
        if (m_policy.takeStaleSlots) {
            if (slot.pid == own) return v() ? WaitForHandOver() : kFailed;  // our own earlier request
            return grant();
        }
        WriteSlot(index, nullptr, kStateReserved);
        return v() ? WaitForHandOver() : kFailed;
    }
    // "Reserved": held by a live process (this one included) means busy.
    if (holderLives) return v() ? kBusy : kFailed;
    return m_policy.takeStaleSlots ? grant() : askDaemon();
}

int ExclusiveAccessTable::WaitForHandOver() {
    for (int check = 0; check < m_policy.handOverChecks; ++check) {
        if (!p()) return kFailed;
        const SlotView slot = ReadSlot(m_slots[m_ownSlot]);
        if (slot.valid && slot.state == kStateSBRelease) {
            WriteSlot(m_ownSlot, nullptr, kStateReserved);
            return v() ? kGranted : kFailed;
        }
        if (!v()) return kFailed;
        std::this_thread::sleep_for(std::chrono::milliseconds(m_policy.handOverSleepMs));
    }
    return m_policy.handOverTimeOutGrants ? kGranted : kBusy;
}

bool ExclusiveAccessTable::EndExcusive(const char* name) {
    Log(4, "EndExcusive", "start");
    const bool ok = DeleteControlFile(name);
    if (m_policy.attachPerStart && m_segment) ReleaseShareMemory();
    Log(4, "EndExcusive", "end");
    return ok;
}

bool ExclusiveAccessTable::DeleteControlFile(const char* /*name*/) {
    if (!m_slots) return false;
    if (!p()) return false;
    if (m_ownSlot >= 0) {
        Slot& slot = m_slots[m_ownSlot];
        if (ParsePid(slot.pid, kPidSize) == static_cast<int>(getpid())) {
            std::memset(slot.pid, 0, kPidSize);
            Stamp(static_cast<std::size_t>(m_ownSlot), false);
            if (IsTerminatedWithin(slot.state, kStateSize) &&
                std::strcmp(slot.state, kStateReserved) == 0) {
                CopyField(slot.state, kStateSize, kStateRelease);
            }
        }
        m_ownSlot = -1;
    }
    return v();
}

int ExclusiveAccessTable::ReleaseShareMemory() {
    if (m_segment) shmdt(m_segment);
    m_segment = nullptr;
    m_slots = nullptr;
    m_stamps = nullptr;
    if (m_shmId < 0) return -1;
    struct shmid_ds ds;
    if (shmctl(m_shmId, IPC_STAT, &ds) == 0 && ds.shm_nattch > 0) {
        const int remaining = static_cast<int>(ds.shm_nattch);
        m_shmId = -1;
        m_semId = -1;
        return remaining;
    }
    if (m_semId >= 0) semctl(m_semId, 0, IPC_RMID);
    const int result = shmctl(m_shmId, IPC_RMID, nullptr);
    m_shmId = -1;
    m_semId = -1;
    return result;
}

}  // namespace exclusive
