// Serial-number texts, the first error-log code and the EEPROM dump file of
// the device information.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "active_device.h"
#include "dravo_paths.h"
#include "product_tables.h"
#include "qor_dev_info.h"
#include "wendl_binding.h"

namespace korb {
namespace {

// Turns the serial numbers of the EEPROM and the flash ROM into one display text, fetches the
// first error code from the device log and saves the raw reads as a fixed-size dump.
// FillSerialNumber takes number, prefix and letter from both images, lets ConvertSerial format
// each set and then compares the two texts. GetErrorCode works apart from that and asks the
// scanner itself. DevInfoBackUp asks no device: it writes what m_eeprom, m_vpd and m_inquiry hold,
// so these must be filled first. g_cpActiveScanner names the device for the calls and for the dump
// file.
constexpr std::size_t kDumpSize = 2312;
// The EEPROM block has 1024 bytes before the INQUIRY block starts (1284 - 260), and INQUIRY has
// 256 before the VPD block. Bytes no field covers stay zero.
constexpr std::size_t kDumpEepromLengthAt = 20, kDumpVpdLengthAt = 52, kDumpEepromAt = 260, kDumpInquiryAt = 1284,
                      kDumpVpdAt = 1540;
constexpr unsigned kNoLetter = 0;
// The same offset as 0x64 in the EEPROM; prefix and letter are also looked up at equal offsets in
// both images.
constexpr unsigned kFlashSerialAt = 100;
constexpr std::size_t kErrorVpdLength = 112;
constexpr int kErrorCountByte = 111, kErrorFlagByte = 120;
constexpr int kMinErrorCount = 9, kMaxErrorCount = 143;  // byte 120 inside a reply of at most 255 bytes

std::string& DumpFolder() {
    static std::string folder = DRAVO_DUMP_DIR;
    return folder;
}

long long WallClock() { return static_cast<long long>(std::time(nullptr)); }
QorDevInfo::Clock g_clock = WallClock;

// Most significant byte first: 01 E2 40 gives 123456.
unsigned Be24(const unsigned char* p) { return unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]; }

void PutLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A name that would leave the dump folder gets no file.
bool SafeFileName(const char* name) {
    // The name is pasted between "/EEP" and ".bin", so a slash would add a folder level. The null
    // and empty tests come first because strchr needs a real string.
    return name && *name && !std::strchr(name, '/') && !std::strstr(name, "..");
}

}  // namespace

void QorDevInfo::SetDumpFolderForTesting(const char* folder) { DumpFolder() = folder ? folder : DRAVO_DUMP_DIR; }
void QorDevInfo::SetClockForTesting(Clock clock) { g_clock = clock ? clock : WallClock; }

// Space to tilde pass. Bytes from 0x80 up become '$' too, whether char is signed (negative, below
// 0x20) or unsigned (above 0x7E).
char QorDevInfo::ConvertSerialASCII(char c) { return c >= 0x20 && c <= 0x7E ? c : '$'; }

char QorDevInfo::ConvertSerialSEQTop(unsigned k) {
    // The letters A to Y without I, O, Q, S and X, for k = 10 to 29.
    static const char kSkip[] = "IOQSXZ";
    char letter = 'A';
    for (int counter = 20; counter > 0; --counter) {
        while (std::strchr(kSkip, letter)) ++letter;
        if (static_cast<unsigned>(counter) == 30 - k) return letter;
        ++letter;
    }
    return kNoLetter;
}

// Keeps seven-digit numbers in six characters by folding the top two digits into a letter: 1234567
// has k = 12, letter C and rest 34567, so the text is C34567. out needs seven bytes.
int QorDevInfo::ConvertSerialSEQ(char* out, unsigned n) {
    if (n < 1000000) {
        std::snprintf(out, 7, "%06u", n);
        return 1;
    }
    const unsigned k = n / 100000;
    const char letter = ConvertSerialSEQTop(k);
    if (letter == kNoLetter) {
        out[0] = '\0';
    } else {
        std::snprintf(out, 7, "%c%05u", letter, n - k * 100000);
    }
    return 1;
}

int QorDevInfo::ConvertSerial(char* out, char* prefix, char* letter, unsigned n) {
    if (SupportFunction(FUNC_SERIAL_PREFIX) && prefix[0] && *letter) {
        // Changes the caller's buffers. A zero in the second or third place becomes '$', so the
        // prefix keeps three characters; prefix[3] must stay the terminator that %s relies on.
        for (int i = 0; i < 3; ++i) prefix[i] = ConvertSerialASCII(prefix[i]);
        *letter = ConvertSerialASCII(*letter);
        // Up to here k stays below 30 and ConvertSerialSEQ has a letter. Larger numbers are
        // printed whole; a 24-bit one has at most eight digits, so 3 + 1 + 8 characters fit the 16
        // bytes.
        if (n < 3000000) {
            char sequence[8] = {};
            ConvertSerialSEQ(sequence, n);
            std::snprintf(out, 16, "%s%c%s", prefix, *letter, sequence);
        } else {
            std::snprintf(out, 16, "%s%c%06u", prefix, *letter, n);
        }
    } else {
        std::snprintf(out, 16, "%06u", n);
    }
    return 1;
}

bool QorDevInfo::FillSerialNumber() {
    qor_dev_info& r = *m_record;
    const unsigned cur = Be24(m_eeprom + 0x64);
    const bool hasOriginal = SupportFunction(FUNC_ORIGINAL_SERIAL) != 0;
    std::vector<unsigned char> flash;
    unsigned orig = 0;
    if (hasOriginal) {
        if (!StartDeviceExclusive(g_cpActiveScanner)) {
            EndDeviceExclusive(g_cpActiveScanner);
        } else {
            std::size_t length = 512;
            if (SupportFunction(FUNC_FLASHROM_LENGTH)) {
                auto getLength = KORB_WENDL(wendlwc_GetFLASHROMLength);
                unsigned char bytes[2] = {};
                if (!getLength || getLength(g_cpActiveScanner, bytes) == 0) return false;
                length = static_cast<std::size_t>(bytes[0]) << 8 | bytes[1];
                if (length == 0) return false;
            }
            flash.assign(length, 0);
            // The buffer starts as zeros and the result is not looked at: if nothing is filled in,
            // orig stays 0, which counts below as no original number.
            if (auto getFlash = KORB_WENDL(wendlwc_GetFLASHROM)) {
                getFlash(g_cpActiveScanner, flash.data(), static_cast<unsigned short>(length));
            }
            EndDeviceExclusive(g_cpActiveScanner);
            // A flash image too short for a field gives that field as absent.
            if (flash.size() >= kFlashSerialAt + 3) orig = Be24(flash.data() + kFlashSerialAt);
        }
    }
    char curPrefix[4] = {}, origPrefix[4] = {}, curLetter = 0, origLetter = 0;
    if (SupportFunction(FUNC_SERIAL_PREFIX)) {
        const int prefixAt = DeviceValue(DDV_SERIAL_PREFIX_ADDR);
        const int letterAt = DeviceValue(DDV_SERIAL_LETTER_ADDR);
        if (prefixAt >= 0 && prefixAt + 3 <= static_cast<int>(sizeof m_eeprom)) {
            std::memcpy(curPrefix, m_eeprom + prefixAt, 3);
            if (hasOriginal && prefixAt + 3 <= static_cast<int>(flash.size())) std::memcpy(origPrefix, flash.data() + prefixAt, 3);
        }
        if (letterAt >= 0 && letterAt < static_cast<int>(sizeof m_eeprom)) {
            curLetter = static_cast<char>(m_eeprom[letterAt]);
            if (hasOriginal && letterAt < static_cast<int>(flash.size())) origLetter = static_cast<char>(flash[letterAt]);
        }
    }
    char curText[16] = {}, origText[16] = {};
    ConvertSerial(curText, curPrefix, &curLetter, cur);
    if (hasOriginal) ConvertSerial(origText, origPrefix, &origLetter, orig);

    // Still valid after ConvertSerial, which rewrites prefix and letter only when both are set, so
    // a zero stays zero.
    const bool originalBare = origPrefix[0] == 0 || origLetter == 0;
    if (orig == cur && originalBare && cur == 0) {
        std::snprintf(r.serial_number, sizeof r.serial_number, "Not Defined");
    } else if (orig == cur && originalBare && curPrefix[0] && curLetter) {
        // The numbers agree, but the EEPROM has a prefix and letter the flash lacks. The original
        // text is shown, and the star marks the difference.
        std::snprintf(r.serial_number, sizeof r.serial_number, "%.15s *", origText);
    } else if (orig == cur && originalBare) {
        std::snprintf(r.serial_number, sizeof r.serial_number, "%06u", cur);
    } else if ((std::strcmp(curText, origText) == 0 || orig == 0 || orig == 0xFFFFFF) && cur != 0) {
        std::snprintf(r.serial_number, sizeof r.serial_number, "%.16s", curText);
    } else if (std::strcmp(curText, origText) == 0 || orig == 0 || orig == 0xFFFFFF) {
        std::snprintf(r.serial_number, sizeof r.serial_number, "Not Defined");
    } else {
        // Both numbers exist and differ: original 123456 with current 123457 shows "123456 *".
        std::snprintf(r.serial_number, sizeof r.serial_number, "%.15s *", origText);
    }
    return true;
}

int QorDevInfo::GetErrorCode(char* out) {
    if (!StartDeviceExclusive(g_cpActiveScanner)) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    auto vpd = KORB_WENDL(wendlwc_InquiryVPD);
    std::vector<unsigned char> first(kErrorVpdLength, 0);
    if (!vpd || vpd(g_cpActiveScanner, first.data(), kErrorVpdLength, 0) == 0) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    // The count must keep the second reply within one VPD read and reach
    // the flag byte.
    const int n = first[kErrorCountByte];
    if (n < kMinErrorCount || n > kMaxErrorCount) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    // The first reply only tells the length. n = 9 gives 121 bytes, just enough for index 120; n =
    // 143 gives 255.
    std::vector<unsigned char> second(kErrorVpdLength + static_cast<std::size_t>(n), 0);
    if (vpd(g_cpActiveScanner, second.data(), static_cast<unsigned short>(second.size()), 0) == 0) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    EndDeviceExclusive(g_cpActiveScanner);
    if (!(second[kErrorFlagByte] & 0x08)) return 0;

    if (!StartDeviceExclusive(g_cpActiveScanner)) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    auto getLength = KORB_WENDL(wendlwc_GetErrorCodeLength);
    if (!getLength) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    unsigned char countBytes[2] = {};
    const int got = getLength(g_cpActiveScanner, countBytes);
    EndDeviceExclusive(g_cpActiveScanner);
    const unsigned entries = unsigned(countBytes[0]) << 8 | countBytes[1];
    if (got == 0 || entries == 0) return 0;

    // Sixteen bytes per entry, while the call below is given the number of entries, not bytes.
    // entries is at least 1 here, so log[9] and log[10] exist.
    std::vector<unsigned char> log(static_cast<std::size_t>(entries) * 16, 0);
    if (!StartDeviceExclusive(g_cpActiveScanner)) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    auto getData = KORB_WENDL(wendlwc_GetErrorCodeData);
    if (!getData) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    const int read = getData(g_cpActiveScanner, log.data(), static_cast<unsigned short>(entries));
    EndDeviceExclusive(g_cpActiveScanner);
    if (read == 0) return 0;
    // The code is two characters of the first entry. out needs three bytes and is left untouched
    // on each path that returns 0.
    if (log[9] == 0 && log[10] == 0) {
        std::memcpy(out, "00", 3);
    } else {
        out[0] = static_cast<char>(log[9]);
        out[1] = static_cast<char>(log[10]);
        out[2] = '\0';
    }
    return 1;
}

int QorDevInfo::DevInfoBackUp() {
    std::vector<unsigned char> dump(kDumpSize, 0);
    const long long now = g_clock();
    for (int i = 0; i < 8; ++i) dump[static_cast<std::size_t>(i)] = static_cast<unsigned char>(static_cast<unsigned long long>(now) >> (8 * i));
    PutLe32(dump.data() + kDumpEepromLengthAt, static_cast<uint32_t>(m_eepromLength));
    PutLe32(dump.data() + kDumpVpdLengthAt, sizeof m_vpd);
    // m_eepromLength must lie between 0 and 512, the size of m_eeprom; nothing here checks it.
    std::memcpy(dump.data() + kDumpEepromAt, m_eeprom, static_cast<std::size_t>(m_eepromLength));
    std::memcpy(dump.data() + kDumpInquiryAt, m_inquiry, 96);
    std::memcpy(dump.data() + kDumpVpdAt, m_vpd, sizeof m_vpd);

    if (!SafeFileName(g_cpActiveScanner)) return 0;
    const std::string path = DumpFolder() + "/EEP" + g_cpActiveScanner + ".bin";
    // O_TRUNC replaces the earlier dump of the same device; O_NOFOLLOW makes the open fail when
    // the file name is a symbolic link.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    const ssize_t written = write(fd, dump.data(), dump.size());
    (void)written;
    close(fd);
    return 1;
}

}  // namespace korb
