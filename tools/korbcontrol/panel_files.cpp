// Saving the device's operation-panel settings (and multifeed patterns) to a
// file and sending such a file back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "active_device.h"
#include "dev_set_ctrl.h"
#include "device_group.h"
#include "wendl_binding.h"

namespace korb {
namespace {

// The codes stay negative because SaveEEPROMData2 and RestoreEEPROMData2 return a pattern value of
// 0 or more on success. Upload passes on -1 and -2 from the library unchanged, so -2 from a
// restore does not mean a file that could not be created.
constexpr int kDeviceExchangeFailed = -1;
constexpr int kFileNotCreated = -2;
constexpr int kBadFile = -3;
constexpr int kSaveFunctionMissing = -4;
constexpr int kRestoreRefused = -5;
constexpr int kStatusRefused = -6;
// Counts the 4 header bytes, so the data behind them can be at most 512 bytes long.
constexpr std::size_t kMaxUpload = 516;
constexpr std::size_t kPatternValueOffset = 46;  // in the pattern data
constexpr unsigned kRestartPauseMicroseconds = 10000000;
// Has no terminating zero, so it must be copied and compared by its size and not as a C string.
const char kPatternTag[4] = {'Q', 'Z', 'R', 'T'};

// High byte first: 0x01 0xF4 is 500. The result lies between 0 and 65535.
int BE16(const unsigned char* p) { return p[0] << 8 | p[1]; }

// Network scanners refuse while a condition is pending. 0 to go on, or the
// negative result.
int CheckStatus(int missingResult) {
    if (!Family().IsNetScanner()) return 0;
    auto getStatus = KORB_WENDL(wendlwc_GetStatus2);
    if (!getStatus) return missingResult;
    unsigned char status[21] = {};
    // Only an answered query can refuse; when the call returns 0, the operation goes on. The top
    // bit of byte 16 is ignored.
    if (getStatus(g_cpActiveScanner, status, sizeof status) && ((status[16] & 0x7F) || status[20])) {
        EndDeviceExclusive(g_cpActiveScanner);
        return kStatusRefused;
    }
    return 0;
}

// Writes the whole buffer to a new or emptied file (never through a link).
int WriteFileAt(const char* path, const std::vector<unsigned char>& data) {
    if (!path) return kFileNotCreated;
    // An existing file loses its content here, before the first byte is written.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return kFileNotCreated;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        // Short writes are continued by the loop. An error ends it, and the length comparison
        // below then reports the failure; the partial file stays on disk.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return done == data.size() ? 0 : kFileNotCreated;
}

// The whole file, or kBadFile.
int ReadWholeFile(const char* path, std::vector<unsigned char>* data) {
    struct stat info;
    // Directories, pipes and devices are turned away before the open, as their size says nothing
    // about what could be read.
    if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return kBadFile;
    // The size is fixed at this point: a file that shrinks before it is read ends as kBadFile, and
    // bytes added later are not read. An empty file succeeds with an empty buffer, so the callers
    // check for that themselves.
    data->assign(static_cast<std::size_t>(info.st_size), 0);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kBadFile;
    std::size_t done = 0;
    while (done < data->size()) {
        const ssize_t n = read(fd, data->data() + done, data->size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return done == data->size() ? 0 : kBadFile;
}

// The panel block of a file: 4 header bytes and the settings data; its
// length when it lies inside the file and fits an upload, else 0.
std::size_t SettingsPartLength(const std::vector<unsigned char>& file) {
    if (file.size() < 4) return 0;
    // A file that starts with 0x01 0xF4 announces 500 data bytes, so the block is 504 long and the
    // file must have at least that many. A valid block is never shorter than 4, which leaves 0
    // free to mean invalid.
    const std::size_t k = 4 + static_cast<std::size_t>(BE16(file.data()));
    return k <= file.size() && k <= kMaxUpload ? k : 0;
}

// The pattern value: bytes 46-47 of the pattern data, 0 when it is shorter.
int PatternValue(const unsigned char* patternData, std::size_t length) {
    return length >= kPatternValueOffset + 2 ? BE16(patternData + kPatternValueOffset) : 0;
}

// The panel block read from the device into the front of the buffer; 0 or
// the negative result. The buffer grows to hold it.
struct LengthBytes {
    // The first two bytes carry the data length. All four are kept because ReadBlock hands them
    // back to the library with the data request.
    unsigned char bytes[4] = {};
    std::size_t length() const { return static_cast<std::size_t>(BE16(bytes)); }
};

int ReadLength(decltype(&wendlwc_GetTVPSettingsLength) get, LengthBytes* out) {
    if (!get) return kSaveFunctionMissing;
    if (get(g_cpActiveScanner, out->bytes) == 0) {
        EndDeviceExclusive(g_cpActiveScanner);
        return kDeviceExchangeFailed;
    }
    return 0;
}

// The destination must have room for the announced length plus 4 header bytes; both save functions
// size their buffers that way.
int ReadBlock(decltype(&wendlwc_GetTVPSettingsData) get, LengthBytes& lengthBytes, unsigned char* into) {
    if (!get) return kSaveFunctionMissing;
    if (get(g_cpActiveScanner, into, lengthBytes.bytes, static_cast<unsigned short>(lengthBytes.length() + 4)) == 0) {
        EndDeviceExclusive(g_cpActiveScanner);
        return kDeviceExchangeFailed;
    }
    return 0;
}

// Commit, read-back check and, for the families that need it, a restart.
// 0, or the negative result.
int FinishRestore(bool waitBeforeRestart) {
    auto lock = KORB_WENDL(wendlwc_LockEEPROM);
    if (!lock) {
        EndDeviceExclusive(g_cpActiveScanner);
        return kRestoreRefused;
    }
    lock(g_cpActiveScanner);
    const int verified = VerifyWrittenImage();
    if (verified == -5) return kRestoreRefused;
    if (verified != 0) {
        EndDeviceExclusive(g_cpActiveScanner);
        return verified;
    }
    const WendlDeviceGroup family;
    if (!family.IsNurvio() && !family.IsNetFunctionScanner()) return kRestoreRefused;
    // Ten seconds, requested only by RestoreEEPROMData2.
    if (waitBeforeRestart) SleepMicroseconds(kRestartPauseMicroseconds);
    if (auto restart = KORB_WENDL(wendlwc_DeviceRestart)) restart(g_cpActiveScanner);
    EndDeviceExclusive(g_cpActiveScanner);
    return 0;
}

// Sends a part of the file; 0 to go on, or the negative result.
int Upload(decltype(&wendlwc_SetTVPSettingsData) send, unsigned char* data, std::size_t length) {
    if (!send) return kRestoreRefused;
    const int result = send(g_cpActiveScanner, data, static_cast<unsigned short>(length));
    // Just these two results stop the restore; any other value counts as sent.
    if (result == -1 || result == -2) {
        EndDeviceExclusive(g_cpActiveScanner);
        return result;
    }
    return 0;
}

}  // namespace

int CDevSetCtrl::SaveEEPROMData(const char* path) {
    StartDeviceExclusive(g_cpActiveScanner);
    if (const int refused = CheckStatus(kSaveFunctionMissing)) return refused;
    LengthBytes settings;
    if (const int failed = ReadLength(KORB_WENDL(wendlwc_GetTVPSettingsLength), &settings)) return failed;
    std::vector<unsigned char> data(settings.length() + 4, 0);
    if (const int failed = ReadBlock(KORB_WENDL(wendlwc_GetTVPSettingsData), settings, data.data())) return failed;
    // The scanner is released before the file is written, so a slow disk does not keep it
    // occupied.
    EndDeviceExclusive(g_cpActiveScanner);
    return WriteFileAt(path, data);
}

// The file is the settings block, the tag, then the pattern block. With 500 settings bytes and 48
// pattern bytes, the tag is at 504, the pattern header at 508 and its data at 512, 560 bytes in
// total. Both lengths are read first because one buffer takes both blocks.
int CDevSetCtrl::SaveEEPROMData2(const char* path) {
    StartDeviceExclusive(g_cpActiveScanner);
    if (const int refused = CheckStatus(kSaveFunctionMissing)) return refused;
    LengthBytes settings;
    if (const int failed = ReadLength(KORB_WENDL(wendlwc_GetTVPSettingsLength), &settings)) return failed;
    LengthBytes pattern;
    if (const int failed = ReadLength(KORB_WENDL(wendlwc_GetQZRTPatternLength), &pattern)) return failed;
    const std::size_t n = settings.length();
    const std::size_t m = pattern.length();
    std::vector<unsigned char> data(n + 4 + 4 + m + 4, 0);
    if (const int failed = ReadBlock(KORB_WENDL(wendlwc_GetTVPSettingsData), settings, data.data())) return failed;
    std::memcpy(data.data() + n + 4, kPatternTag, sizeof kPatternTag);
    if (const int failed = ReadBlock(KORB_WENDL(wendlwc_GetQZRTPatternData), pattern, data.data() + n + 8)) {
        return failed;
    }
    const int value = PatternValue(data.data() + n + 12, m);
    EndDeviceExclusive(g_cpActiveScanner);
    const int written = WriteFileAt(path, data);
    // A file error outranks the value. A result of 0 can also mean that the pattern was shorter
    // than 48 bytes.
    return written ? written : value;
}

// The file is checked before the scanner is taken, so a bad one causes no device traffic. The
// whole file is sent, including any bytes after the panel block, hence the limit on its full size.
int CDevSetCtrl::RestoreEEPROMData(const char* path) {
    std::vector<unsigned char> file;
    if (const int bad = ReadWholeFile(path, &file)) return bad;
    if (file.empty() || file.size() > kMaxUpload || !SettingsPartLength(file)) return kBadFile;
    StartDeviceExclusive(g_cpActiveScanner);
    if (const int refused = CheckStatus(kRestoreRefused)) return refused;
    if (const int failed = Upload(KORB_WENDL(wendlwc_SetTVPSettingsData), file.data(), file.size())) return failed;
    return FinishRestore(false);
}

int CDevSetCtrl::RestoreEEPROMData2(const char* path) {
    std::vector<unsigned char> file;
    if (const int bad = ReadWholeFile(path, &file)) return bad;
    const std::size_t k = SettingsPartLength(file);
    if (!k) return kBadFile;
    std::size_t patternLength = 0;
    // Without the tag the rest of the file is ignored and only the panel block is sent. The 8
    // bytes are the tag and the pattern header.
    if (k + 8 <= file.size() && std::memcmp(file.data() + k, kPatternTag, sizeof kPatternTag) == 0) {
        patternLength = 4 + static_cast<std::size_t>(BE16(file.data() + k + 4));
        // With the block ending at 504 and 48 pattern bytes, the pattern part is 52 long and the
        // file needs at least 504 + 4 + 52 = 560 bytes.
        if (k + 4 + patternLength > file.size() || patternLength > kMaxUpload) return kBadFile;
    }
    StartDeviceExclusive(g_cpActiveScanner);
    if (const int refused = CheckStatus(kRestoreRefused)) return refused;
    if (const int failed = Upload(KORB_WENDL(wendlwc_SetTVPSettingsData), file.data(), k)) return failed;
    int value = 0;
    if (patternLength) {
        // The settings have already been sent at this point; a failure here returns without the
        // commit in FinishRestore.
        if (const int failed = Upload(KORB_WENDL(wendlwc_SetQZRTPatternData), file.data() + k + 4, patternLength)) {
            return failed;
        }
        value = PatternValue(file.data() + k + 8, patternLength - 4);
    }
    const int finished = FinishRestore(true);
    return finished ? finished : value;
}

}  // namespace korb
