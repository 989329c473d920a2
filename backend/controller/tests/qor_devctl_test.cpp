/*
 * Exercises the root controller through its hook order, its buffers and the files it dumps, with
 * no device behind it. Small families override the hooks and log a name per call, so a test can
 * compare the order in which InitDevice, ScanPrepare and Cancel run them and see where a failing
 * hook ends the run. Other tests tie members to fixed virtual-table positions and pin the mapping
 * from result codes to SANE statuses, with and without errno. The dump tests redirect the log
 * folder to a temporary one and read the bytes back.
 */
#include "devctl/qor_devctl.h"

#include "dravo_log.h"
#include "dravo_paths.h"
#include "wire/qx_result_codes.h"
#include "testkit/namespace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A family that overrides the preparation hooks and records their order.
class RecordingCtl : public QorDevCtl {
public:
    std::vector<std::string> calls;
    // Zero matches none of the hooks below, whose slots lie among 2 to 40, so the default lets
    // them succeed.
    uint32_t failAt = 0;  // slot number whose hook fails
    unsigned short counterType = 0;

    // The name is logged before the slot is compared, so a failing hook still appears in calls as
    // the last entry of the run it ended.
    uint32_t Hook(QorDevSlot slot, const char* name) {
        calls.push_back(name);
        return static_cast<uint32_t>(slot) == failAt ? QX_ERR_CTL_NOT_READY : QX_OK;
    }
    uint32_t DoCheckDeviceCondition() override { return Hook(QorDevSlot::DoCheckDeviceCondition, "condition"); }
    uint32_t DoCreateDevice() override { return Hook(QorDevSlot::DoCreateDevice, "create"); }
    uint32_t DoCheckScanReady() override { return Hook(QorDevSlot::DoCheckScanReady, "ready"); }
    uint32_t DoScanModeSetting() override { return Hook(QorDevSlot::DoScanModeSetting, "mode"); }
    uint32_t DoSetWindowInfo() override { return Hook(QorDevSlot::DoSetWindowInfo, "window"); }
    uint32_t DoADFCheck() override { return Hook(QorDevSlot::DoADFCheck, "adf"); }
    uint32_t DoSendLUTTable() override { return Hook(QorDevSlot::DoSendLUTTable, "lut"); }
    uint32_t DoTryLampOn() override { return Hook(QorDevSlot::DoTryLampOn, "lamp"); }
    uint32_t DoImprinterEndorser() override { return Hook(QorDevSlot::DoImprinterEndorser, "endorser"); }
    uint32_t DoBatch(bool) override { return Hook(QorDevSlot::DoBatch, "batch"); }
    uint32_t DoClearBuffer() override { return Hook(QorDevSlot::DoClearBuffer, "clear"); }
};

// Adds the counter query to the recorded hooks. A counterType left at 0 stands for a family that
// has the query but reports no counter, which ScanPrepare treats like a missing endorser.
class EndorserCtl : public RecordingCtl {
public:
    uint32_t SC_SupportEndoCounterType(unsigned short& type) override {
        calls.push_back("counter");
        type = counterType;
        return QX_OK;
    }
};

// Only the record form of ImageProcess.
class PipelineCtl : public QorDevCtl {
public:
    uint32_t ImageProcess(IMAGEDATA*) override { return QX_OK; }
};

// Builds std::string elements, so comparing with the recorded calls compares text and not the
// addresses of literals.
std::vector<std::string> Calls(std::initializer_list<const char*> names) {
    return std::vector<std::string>(names.begin(), names.end());
}

// The virtual-table index of a member (Itanium C++ ABI: a pointer to a
// virtual member holds 1 + the byte offset of its entry).
template <typename Member>
long SlotOf(Member member) {
    // The copy below reads sizeof raw bytes out of the member pointer, so that pointer must be at
    // least as large.
    static_assert(sizeof(Member) >= sizeof(uintptr_t), "pointer to member");
    uintptr_t raw;
    std::memcpy(&raw, &member, sizeof raw);
    // With 8-byte pointers, slot 2 lies at byte offset 16, the member pointer holds 17, and (17 -
    // 1) / 8 gives 2 again.
    return static_cast<long>((raw - 1) / sizeof(void*));
}

// Samples positions from the start to the end of the table. A virtual member added, removed or
// moved in the root shifts the entries behind it, and the next sampled position after the change
// then fails.
TEST(QorDevCtlSlots, HooksSitInTheirFixedSlots) {
    using Buffers = uint32_t (QorDevCtl::*)(char**, unsigned int*, char**, unsigned int*);
    using Record = uint32_t (QorDevCtl::*)(IMAGEDATA*);
    EXPECT_EQ(SlotOf(&QorDevCtl::ReadImgBuf), 2);
    EXPECT_EQ(SlotOf(&QorDevCtl::DoGHSCheck), 4);
    EXPECT_EQ(SlotOf(&QorDevCtl::DoCreateDevice), 8);
    EXPECT_EQ(SlotOf(&QorDevCtl::DoCheckPropList), 11);
    EXPECT_EQ(SlotOf(&QorDevCtl::DoCheckReturnError), 14);
    EXPECT_EQ(SlotOf(&QorDevCtl::DoGetImageData), 21);
    EXPECT_EQ(SlotOf(&QorDevCtl::SC_SupportEndoCounterType), 24);
    EXPECT_EQ(SlotOf(&QorDevCtl::ScanPrepare), 26);
    EXPECT_EQ(SlotOf(&QorDevCtl::DoScanButtonRecieve), 30);
    // The cast picks one of the two overloads; the bare name would leave the template argument of
    // SlotOf undetermined.
    EXPECT_EQ(SlotOf(static_cast<Buffers>(&QorDevCtl::ImageProcess)), 31);
    EXPECT_EQ(SlotOf(static_cast<Record>(&QorDevCtl::ImageProcess)), 32);
    EXPECT_EQ(SlotOf(&QorDevCtl::CreateDeviceImage), 37);
    EXPECT_EQ(SlotOf(&QorDevCtl::DoDeviceReserving), 40);
}

TEST(QorDevCtlSlots, BaseBodiesAreNotOverridden) {
    QorDevCtl root;
    // Walks the numbers and not the enumerators, so slots without a test of their own are covered
    // too, both ends included.
    for (int slot = 2; slot <= 40; ++slot)
        EXPECT_FALSE(root.IsSlotOverridden(static_cast<QorDevSlot>(slot))) << slot;
}

// The answer must follow the object's real type and not the reference's. DoCheckScanReady is
// overridden one class further up, in RecordingCtl, and the counter query in EndorserCtl itself;
// both count, while hooks that neither class touches do not.
TEST(QorDevCtlSlots, OverridesAreSeenThroughTheRoot) {
    EndorserCtl family;
    QorDevCtl& root = family;
    EXPECT_TRUE(root.IsSlotOverridden(QorDevSlot::DoCheckScanReady));
    EXPECT_TRUE(root.IsSlotOverridden(QorDevSlot::SC_SupportEndoCounterType));
    EXPECT_FALSE(root.IsSlotOverridden(QorDevSlot::DoStartScan));
    EXPECT_FALSE(root.IsSlotOverridden(QorDevSlot::CreateDeviceImage));
}

// Overriding one overload must not mark the other. The enumerator ImageProcess stands for the
// record form, ImageProcessBuffers for the form with four pointers.
TEST(QorDevCtlSlots, TheTwoImageProcessFormsAreTwoSlots) {
    PipelineCtl family;
    EXPECT_TRUE(family.IsSlotOverridden(QorDevSlot::ImageProcess));
    EXPECT_FALSE(family.IsSlotOverridden(QorDevSlot::ImageProcessBuffers));
}

TEST(QorDevCtlInit, SaveDevImgComesFromDravoIni) {
    TESTKIT_REQUIRE_ISOLATION();
    const std::vector<std::string> paths = {DRAVO_ETC_DIR};
    EXPECT_ISOLATED(paths, [] {
        // Each expectation constructs a new controller, because the setting is picked up during
        // construction: 0 before the file is written, 1 after it.
        EXPECT_EQ(QorDevCtl().m_iSaveDevImg, 0);
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the next controller looks for it.
        std::ofstream(DRAVO_ETC_DIR "/dravo.ini") << "UsedMemRate=60\nSaveDevImg=1\n";
        EXPECT_EQ(QorDevCtl().m_iSaveDevImg, 1);
        return 0;
    });
}

// A root without overrides must get through both sequences and report success, so a family needs
// to supply just the hooks it uses.
TEST(QorDevCtlInit, WithoutHooksNothingHappens) {
    QorDevCtl root;
    EXPECT_EQ(root.InitDevice(), QX_OK);
    EXPECT_EQ(root.ScanPrepare(), QX_OK);
}

// InitDevice hands back the failing hook's own code and skips what follows: with the ready check
// failing, the device is not created.
TEST(QorDevCtlInit, RunsConditionReadyCreateAndStopsAtTheFirstFailure) {
    RecordingCtl ctl;
    EXPECT_EQ(ctl.InitDevice(), QX_OK);
    EXPECT_EQ(ctl.calls, Calls({"condition", "ready", "create"}));

    RecordingCtl failing;
    failing.failAt = static_cast<uint32_t>(QorDevSlot::DoCheckScanReady);
    EXPECT_EQ(failing.InitDevice(), QX_ERR_CTL_NOT_READY);
    EXPECT_EQ(failing.calls, Calls({"condition", "ready"}));
}

// The first page runs the full sequence, the second repeats just the window and feeder steps.
// Cancel ends the batch, so the page after it starts with the full sequence again.
TEST(QorDevCtlPrepare, SettingsAreSentOncePerBatch) {
    RecordingCtl ctl;
    ASSERT_EQ(ctl.ScanPrepare(), QX_OK);
    EXPECT_EQ(ctl.calls, Calls({"ready", "mode", "window", "adf", "lut", "lamp"}));
    // Emptied between steps, so the next comparison shows the hooks of one call alone.
    ctl.calls.clear();
    ASSERT_EQ(ctl.ScanPrepare(), QX_OK);
    EXPECT_EQ(ctl.calls, Calls({"window", "adf"}));
    ctl.calls.clear();
    ctl.Cancel();
    EXPECT_EQ(ctl.calls, Calls({"batch", "clear"}));
    ctl.calls.clear();
    ASSERT_EQ(ctl.ScanPrepare(), QX_OK);
    EXPECT_EQ(ctl.calls, Calls({"ready", "mode", "window", "adf", "lut", "lamp"}));
}

// The settings count as sent once a whole preparation has succeeded. Here the feeder check fails
// after mode and window have run, and the next attempt still repeats both before it goes on to the
// table and the lamp.
TEST(QorDevCtlPrepare, AFailingHookEndsThePageAndKeepsTheSettingsPending) {
    RecordingCtl ctl;
    ctl.failAt = static_cast<uint32_t>(QorDevSlot::DoADFCheck);
    EXPECT_EQ(ctl.ScanPrepare(), QX_ERR_CTL_NOT_READY);
    EXPECT_EQ(ctl.calls, Calls({"ready", "mode", "window", "adf"}));
    ctl.failAt = 0;
    ctl.calls.clear();
    EXPECT_EQ(ctl.ScanPrepare(), QX_OK);
    EXPECT_EQ(ctl.calls, Calls({"ready", "mode", "window", "adf", "lut", "lamp"}));
}

// Three families ask for imprinter value 2. Without the counter query, or with a query that
// reports type 0, the page is refused after the mode step and before any window is sent. With type
// 1 the endorser hook runs ahead of the window.
TEST(QorDevCtlPrepare, ImprinterOnTheBackNeedsAnEndorser) {
    RecordingCtl without;
    without.m_PropInfo.ucImprinter = 2;
    EXPECT_EQ(without.ScanPrepare(), QX_ERR_CTL_ILLEGAL_PARAM);
    EXPECT_EQ(without.calls, Calls({"ready", "mode"}));

    EndorserCtl none;
    none.m_PropInfo.ucImprinter = 2;
    EXPECT_EQ(none.ScanPrepare(), QX_ERR_CTL_ILLEGAL_PARAM);
    EXPECT_EQ(none.calls, Calls({"ready", "mode", "counter"}));

    EndorserCtl with;
    with.m_PropInfo.ucImprinter = 2;
    with.counterType = 1;
    EXPECT_EQ(with.ScanPrepare(), QX_OK);
    EXPECT_EQ(with.calls, Calls({"ready", "mode", "counter", "endorser", "window", "adf", "lut", "lamp"}));
    // The reported counter type is also left in a global, which outlives the controller.
    EXPECT_EQ(g_dwEndorserCounterType, 1);
}

// Sets one entry in several buffer arrays, at differing sides and indexes, so the release has to
// walk the whole of each array and pass over the null entries. The flags start opposite to the
// values expected after Cancel. The buffers come from malloc, so they must be released with free.
TEST(QorDevCtlCancel, FreesThePageBuffersAndResetsTheBatch) {
    QorDevCtl ctl;
    ctl.m_pcOutImage[0] = static_cast<unsigned char*>(std::malloc(16));
    ctl.m_pcOutUpper[1] = static_cast<unsigned char*>(std::malloc(16));
    ctl.m_pcOutMerged = static_cast<unsigned char*>(std::malloc(16));
    ctl.m_pcRawImage[1] = static_cast<unsigned char*>(std::malloc(16));
    ctl.m_pcOutMulti[1][2] = static_cast<unsigned char*>(std::malloc(16));
    ctl.m_pcOutMultiHalf[0][1][0] = static_cast<unsigned char*>(std::malloc(16));
    ctl.m_ulOutImageSize[0] = 16;
    ctl.m_ulError = QX_ERR_CTL_NO_PAPER;
    ctl.m_bFirstScan = 0;
    g_bIsReadFrontUpper = 0;
    g_bIsReadDoubleBack = 1;
    ctl.Cancel();
    EXPECT_EQ(ctl.m_pcOutImage[0], nullptr);
    EXPECT_EQ(ctl.m_pcOutUpper[1], nullptr);
    EXPECT_EQ(ctl.m_pcOutMerged, nullptr);
    EXPECT_EQ(ctl.m_pcRawImage[1], nullptr);
    EXPECT_EQ(ctl.m_pcOutMulti[1][2], nullptr);
    EXPECT_EQ(ctl.m_pcOutMultiHalf[0][1][0], nullptr);
    EXPECT_EQ(ctl.m_ulOutImageSize[0], 0u);
    EXPECT_EQ(ctl.m_ulError.load(), 0u);
    // The cancel flag stays raised after Cancel returns, while the error code is back at 0.
    EXPECT_EQ(ctl.m_bIsCancel.load(), 1);
    EXPECT_EQ(ctl.m_bFirstScan, 1);
    EXPECT_EQ(g_bIsReadFrontUpper, 1);
    EXPECT_EQ(g_bIsReadDoubleBack, 0);
    EXPECT_EQ(fSendEndorser, 2);
}

// Has no expectation of its own: deleting a controller that was not cancelled must release what it
// owns, and a leak shows up in the leak checker alone.
TEST(QorDevCtlCancel, TheDestructorFreesWhatIsLeft) {
    // Leak-checked under the sanitizer build.
    auto* ctl = new QorDevCtl;
    ctl->m_pcOutLower[0] = static_cast<unsigned char*>(std::malloc(16));
    ctl->m_pcOutMulti[0][0] = static_cast<unsigned char*>(std::malloc(16));
    ctl->m_pcOutMerged = static_cast<unsigned char*>(std::malloc(16));
    delete ctl;
}

// The thread ends when it sees the cancel flag, so Cancel must raise the flag before it joins; the
// other order would hang this test. Afterwards the handle no longer counts as a started thread.
TEST(QorDevCtlCancel, WaitsForTheScanThread) {
    QorDevCtl ctl;
    std::atomic<bool> sawCancel{false};
    ctl.m_phandle = std::thread([&] {
        while (!ctl.m_bIsCancel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawCancel = true;
    });
    ctl.Cancel();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(ctl.ScanThreadStarted());
}

struct StatusCase {
    uint32_t code;
    SANE_Status status;
};

TEST(ConvertToSaneErr, CodeTable) {
    const StatusCase cases[] = {
        {0, SANE_STATUS_GOOD},
        {5, SANE_STATUS_EOF},
        {11, SANE_STATUS_ACCESS_DENIED},
        {12, SANE_STATUS_IO_ERROR},
        {QX_ERR_CTL_ILLEGAL_PARAM, SANE_STATUS_INVAL},
        {QX_ERR_CTL_NOT_SUPPORT, SANE_STATUS_UNSUPPORTED},
        {QX_ERR_CTL_NO_MEM, SANE_STATUS_NO_MEM},
        {0xD0000004, SANE_STATUS_DEVICE_BUSY},
        {0xD0000005, SANE_STATUS_ACCESS_DENIED},
        {QX_ERR_CTL_COMMAND, SANE_STATUS_IO_ERROR},
        {QX_ERR_CTL_STATUS, SANE_STATUS_IO_ERROR},
        {QX_ERR_CTL_DATA_OUT, SANE_STATUS_IO_ERROR},
        {QX_ERR_CTL_DATA_IN, SANE_STATUS_IO_ERROR},
        {QX_ERR_CTL_STATUS_NOT_GOOD, SANE_STATUS_IO_ERROR},
        {0xD0020006, SANE_STATUS_IO_ERROR},
        {QX_ERR_CTL_PAPER_JAM, SANE_STATUS_JAMMED},
        {QX_ERR_CTL_COVER_OPEN, SANE_STATUS_COVER_OPEN},
        {QX_ERR_CTL_NO_PAPER, SANE_STATUS_NO_DOCS},
        {QX_ERR_CTL_DOUBLE_FEED, SANE_STATUS_JAMMED},
        {QX_ERR_CTL_DATA_NOT_ENOUGH, SANE_STATUS_JAMMED},
        {QX_ERR_CTL_STOP_QUICKLY, SANE_STATUS_CANCELLED},
        {QX_ERR_CTL_PAUSE_BY_HOST, SANE_STATUS_CANCELLED},
        {QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER, SANE_STATUS_JAMMED},
        {QX_ERR_CTL_ALREADY_OCCUPIED, SANE_STATUS_DEVICE_BUSY},
        {QX_ERR_CTL_NOT_READY, SANE_STATUS_IO_ERROR},
        {QX_ERR_CTL_LAMP_FUSE_BLOWN, SANE_STATUS_IO_ERROR},
        {QX_ERR_CTL_OVERLAPPED_COMMANDS_ATTEMPTED, SANE_STATUS_IO_ERROR},
        {0xD004001B, SANE_STATUS_IO_ERROR},  // a property check
        {0xFFFFFFFF, SANE_STATUS_IO_ERROR},
    };
    for (const StatusCase& c : cases) {
        // The conversion consults errno for transfer errors, so a leftover EBUSY would turn the
        // I/O error expected for QX_ERR_CTL_COMMAND into a busy device.
        errno = 0;
        EXPECT_EQ(QorDevCtl::ConvertToSaneErr(c.code), c.status) << std::hex << c.code;
    }
}

// For the command, status and data codes errno refines the result: EBUSY becomes busy, EPERM and
// EACCES become access denied, and EIO stays an I/O error. The other codes keep their own meaning
// whatever errno holds.
TEST(ConvertToSaneErr, ErrnoExplainsOnlyFailedTransfers) {
    const struct {
        int osError;
        uint32_t code;
        SANE_Status status;
    } cases[] = {
        {EBUSY, QX_ERR_CTL_NO_PAPER, SANE_STATUS_NO_DOCS},  // a stale EBUSY changes nothing
        {EBUSY, QX_ERR_CTL_PAPER_JAM, SANE_STATUS_JAMMED},
        {EACCES, QX_ERR_CTL_ILLEGAL_PARAM, SANE_STATUS_INVAL},
        {EBUSY, 5, SANE_STATUS_EOF},
        {EBUSY, QX_ERR_CTL_NOT_READY, SANE_STATUS_IO_ERROR},
        {EBUSY, QX_ERR_CTL_COMMAND, SANE_STATUS_DEVICE_BUSY},
        {EPERM, QX_ERR_CTL_DATA_OUT, SANE_STATUS_ACCESS_DENIED},
        {EACCES, QX_ERR_CTL_DATA_IN, SANE_STATUS_ACCESS_DENIED},
        {EIO, QX_ERR_CTL_STATUS, SANE_STATUS_IO_ERROR},
    };
    for (const auto& c : cases) {
        errno = c.osError;
        EXPECT_EQ(QorDevCtl::ConvertToSaneErr(c.code), c.status) << std::hex << c.code << " errno " << c.osError;
    }
}

// Dumps into a private folder.
class DeviceImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char pattern[] = "/tmp/dravo-devimg-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The pointer refers to the member string, which stays unchanged until TearDown withdraws
        // it.
        SetLogFolderForTesting(folder.c_str());
    }
    void TearDown() override {
        SetLogFolderForTesting(nullptr);
        // rmdir removes empty folders only, so the files have to go first.
        for (const std::string& f : Files()) std::remove((folder + "/" + f).c_str());
        rmdir(folder.c_str());
    }
    // Skipping names that begin with a dot leaves out the folder's own two entries. The order is
    // whatever readdir yields, and a folder that cannot be opened gives an empty list.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        DIR* dir = opendir(folder.c_str());
        if (!dir) return names;
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(dir);
        return names;
    }
    // Returns nothing when the folder does not hold exactly one file, so callers compare the size
    // before they index into the result.
    std::vector<unsigned char> OnlyFile(mode_t* mode = nullptr) const {
        const std::vector<std::string> names = Files();
        EXPECT_EQ(names.size(), 1u);
        if (names.size() != 1) return {};
        const std::string path = folder + "/" + names[0];
        if (mode) {
            struct stat st;
            stat(path.c_str(), &st);
            *mode = st.st_mode & 07777;
        }
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    static uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
        // Little-endian, as BMP headers are: 23 2E 00 00 gives 11811. The top byte is made
        // unsigned before its shift so that it cannot run into the sign bit of an int.
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }
    std::string folder;
};

struct DumpCase {
    const char* name;
    int color, bits, pixels, bytesPerLine;
    uint32_t bitsPerPixel, stride, offset;
};

// Rows are padded to multiples of four bytes: 15 becomes 16, 5 becomes 8 and 2 becomes 4. The
// pixels start after 54 header bytes plus four bytes per palette entry, 256 entries for grey and
// two for lineart.
TEST_F(DeviceImageTest, EachDepthIsDumpedWithItsOwnRows) {
    const DumpCase cases[] = {
        {"colour", 1, 8, 5, 15, 24, 16, 54},
        {"grey", 0, 8, 5, 5, 8, 8, 54 + 1024},
        {"lineart", 0, 1, 13, 2, 1, 4, 54 + 8},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        QorDevCtl ctl;
        // With this set, the dump takes the raw image and m_ImageParam; the test with 0 fills
        // m_pcOutImage and m_pFrameParam instead. Argument 1 reads index 0, argument 0 reads index
        // 1.
        ctl.m_PropInfo.ucAutofeed = 1;
        ctl.m_PropInfo.SCAN_RES_X = 300;
        ctl.m_PropInfo.SCAN_RES_Y = 200;
        const int lines = 3;
        ctl.m_ImageParam[0] = {c.color, 1, c.pixels, lines, c.bytesPerLine, c.bits, 0};
        const uint32_t size = static_cast<uint32_t>(c.bytesPerLine * lines);
        ctl.m_pcRawImage[0] = static_cast<unsigned char*>(std::malloc(size));
        ctl.m_ulRawImageSize[0] = size;
        // Counting bytes make a row recognisable: row 1 of the colour page starts with 15, so the
        // file holds its inverse 0xF0 at offset 54 + 16.
        for (uint32_t i = 0; i < size; ++i) ctl.m_pcRawImage[0][i] = static_cast<unsigned char>(i);
        EXPECT_EQ(ctl.CreateDeviceImage(1), QX_OK);

        mode_t mode = 0;
        const std::vector<unsigned char> bmp = OnlyFile(&mode);
        ASSERT_EQ(bmp.size(), c.offset + c.stride * lines);
        EXPECT_EQ(mode, 0600u) << "a page of the user's document";
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(U32(bmp, 2), bmp.size());
        EXPECT_EQ(U32(bmp, 10), c.offset);
        EXPECT_EQ(U32(bmp, 18), static_cast<uint32_t>(c.pixels));
        // A negative height marks a BMP stored from the top row down, so the rows keep the order
        // of the source.
        EXPECT_EQ(static_cast<int32_t>(U32(bmp, 22)), -lines);
        EXPECT_EQ(bmp[28], c.bitsPerPixel);
        EXPECT_EQ(U32(bmp, 34), c.stride * lines);
        // The header counts pixels per metre: 300 / 0.0254 is 11811.02, cut to 11811.
        EXPECT_EQ(U32(bmp, 38), 11811u);  // 300 dpi
        EXPECT_EQ(U32(bmp, 42), 7874u);   // 200 dpi
        // Row 1: the source's second row inverted, then zero padding.
        for (int i = 0; i < c.bytesPerLine; ++i)
            EXPECT_EQ(bmp[c.offset + c.stride + i], static_cast<unsigned char>(~(c.bytesPerLine + i))) << i;
        for (uint32_t i = c.bytesPerLine; i < c.stride; ++i) EXPECT_EQ(bmp[c.offset + c.stride + i], 0) << i;
        // The next case expects to find a single file in the folder.
        for (const std::string& f : Files()) std::remove((folder + "/" + f).c_str());
    }
}

// The file keeps its full size of 54 + 1024 + 4 rows of 4 bytes. Rows that have data are inverted,
// so zero becomes 0xFF, while the missing ones stay 0 and are not inverted.
TEST_F(DeviceImageTest, ShortDataLeavesTheMissingRowsBlank) {
    QorDevCtl ctl;
    ctl.m_PropInfo.ucAutofeed = 0;
    ctl.m_pFrameParam[1] = {0, 1, 4, 4, 4, 8, 0};
    ctl.m_pcOutImage[1] = static_cast<unsigned char*>(std::calloc(1, 8));  // two of four rows
    ctl.m_ulOutImageSize[1] = 8;
    EXPECT_EQ(ctl.CreateDeviceImage(0), QX_OK);
    const std::vector<unsigned char> bmp = OnlyFile();
    ASSERT_EQ(bmp.size(), 54u + 1024 + 16);
    EXPECT_EQ(bmp[54 + 1024 + 4], 0xFF);  // row 1 inverted from zero
    EXPECT_EQ(bmp[54 + 1024 + 8], 0x00);  // row 2 missing
}

TEST_F(DeviceImageTest, JpegPagesGetTheirSizeInTheHeader) {
    QorDevCtl ctl;
    ctl.m_PropInfo.ucAutofeed = 1;
    ctl.m_PropInfo.ucJpegTransfer = 1;
    // 640 pixels and 480 lines, written in hex so that they match the bytes expected in the
    // header.
    ctl.m_ImageParam[1] = {1, 1, 0x0280, 0x01E0, 0x0780, 8, 0};
    // Start of image, a baseline frame header of 0 x 0 pixels, end of image.
    const std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x00, 0x00, 0x00,
                                             0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9};
    ctl.m_pcRawImage[1] = static_cast<unsigned char*>(std::malloc(jpeg.size()));
    std::memcpy(ctl.m_pcRawImage[1], jpeg.data(), jpeg.size());
    ctl.m_ulRawImageSize[1] = static_cast<uint32_t>(jpeg.size());
    ctl.CreateDeviceImage(0);
    const std::vector<std::string> names = Files();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].substr(0, 7), "DevImg_");
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".jpg");
    std::vector<unsigned char> expected = jpeg;
    // The frame header starts at byte 2; marker, length and precision fill bytes 2 to 6, so the
    // line count sits at 7 and 8 and the width at 9 and 10, high byte first.
    expected[7] = 0x01;  // lines 480
    expected[8] = 0xE0;
    expected[9] = 0x02;  // pixels 640
    expected[10] = 0x80;
    EXPECT_EQ(OnlyFile(), expected);
    // The size goes into the file alone; the page in memory keeps its zeros.
    EXPECT_EQ(std::vector<unsigned char>(ctl.m_pcRawImage[1], ctl.m_pcRawImage[1] + jpeg.size()), jpeg);
}

TEST_F(DeviceImageTest, AnUnwritableFolderWritesNothing) {
    // No folder can be created under /proc, not even by root, and the call still has to report
    // success.
    SetLogFolderForTesting("/proc/dravo-no-such-folder");
    QorDevCtl ctl;
    EXPECT_EQ(ctl.CreateDeviceImage(1), QX_OK);
}

}  // namespace
