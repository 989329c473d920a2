/*
 * Checks the choice of backend path, the uname lookup, the mapping of statuses, the messages and
 * the scanner query. The query tests load no library: the fixture points four of the global entry
 * pointers at static functions of a fake backend, whose fields script the answers. Run then calls
 * GetScannerInfo and returns its status with both captured outputs. Since the fake's fields are
 * shared and static, the tests that loop over a table reset them before each case. One test
 * depends on the machine, as it runs the real uname.
 */
#include "getscerror.h"

#include "dravo_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct ArchitectureCase {
    const char* answer;  // what "uname -m" printed
    bool gnuabi64Present;
    const char* path;
};

TEST(GetScError, BackendPathFollowsTheArchitecture) {
    const ArchitectureCase cases[] = {
        {"x86_64\n", true, "/usr/lib/x86_64-linux-gnu/sane/libsane-dravo.so"},
        {"aarch64\n", true, "/usr/lib/aarch64-linux-gnu/sane/libsane-dravo.so"},
        {"mips64\n", true, "/usr/lib/mips64el-linux-gnuabi64/sane/libsane-dravo.so"},
        {"mips64\n", false, "/usr/lib/mips64el-linux-gnu/sane/libsane-dravo.so"},
        {"loongarch64\n", true, "/lib/loongarch64-linux-gnu/sane/libsane-dravo.so"},
        {"armv7l\n", true, "/usr/lib/sane/libsane-dravo.so.1.1.24"},
        {"", true, "/usr/lib/sane/libsane-dravo.so.1.1.24"},
        {"\n", true, "/usr/lib/sane/libsane-dravo.so.1.1.24"},
        // Without a line feed the answer is compared one character short.
        {"aarch64x", true, "/usr/lib/aarch64-linux-gnu/sane/libsane-dravo.so"},
        {"x86_64_v2", true, "/usr/lib/sane/libsane-dravo.so.1.1.24"},
        // A shorter answer matches the start of a row's name.
        {"x86\n", true, "/usr/lib/x86_64-linux-gnu/sane/libsane-dravo.so"},
    };
    for (const ArchitectureCase& c : cases) {
        SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
        // Collects the paths passed to the file check, so the test can tell whether the disk would
        // have been looked at.
        std::vector<std::string> asked;
        const auto exists = [&](const char* path) {
            asked.emplace_back(path);
            return c.gnuabi64Present;
        };
        EXPECT_EQ(BackendPathForArchitecture(c.answer, exists), c.path);
        // A shorter answer such as "mips" would also pick the MIPS row but is not recognised here,
        // so adding such a case means changing this condition too.
        const bool mips = std::strncmp(c.answer, "mips64", 6) == 0;
        EXPECT_EQ(asked.size(), mips ? 1u : 0u) << "only the MIPS row looks at the disk";
    }
}

// On this machine the tool finds uname and loads the backend this build installs.
TEST(GetScError, ThisMachinesRowNamesTheInstalledBackend) {
    // An assertion that ends the test, because GetArchitecture executes the path found here.
    ASSERT_EQ(InitSystemToolPath(), 1);
    char answer[256];
    GetArchitecture(answer);
    // Asks for more than a bare line feed, and keeps the index in the next check from going below
    // zero.
    ASSERT_GT(std::strlen(answer), 1u);
    EXPECT_EQ(answer[std::strlen(answer) - 1], '\n');
    // Matters only on a MIPS machine, where it selects the second folder; the other rows never
    // ask.
    const auto never = [](const char*) { return false; };
    // Holds only where the table's path for this processor agrees with the folder the build was
    // configured with, so changing either one alone fails here.
    EXPECT_EQ(BackendPathForArchitecture(answer, never), std::string(DRAVO_SANE_BACKEND_DIR) + "/libsane-dravo.so");
}

TEST(GetScError, StatusesFromTwelveOnReadAsInputOutputErrors) {
    // The values sit on both sides of the limit: 11 is the last status kept as it is, 12 the first
    // to become 9.
    EXPECT_EQ(ConvertToSaneErr(0), 0);
    EXPECT_EQ(ConvertToSaneErr(11), 11);
    EXPECT_EQ(ConvertToSaneErr(12), 9);
    EXPECT_EQ(ConvertToSaneErr(40), 9);
    EXPECT_STREQ(QOR_ERROR_MESSAGES[ConvertToSaneErr(40)], "Error during device I/O");
}

TEST(GetScError, MessagesCarryTheToolsNameAndNullPrintsNothing) {
    testing::internal::CaptureStderr();
    ShowErrMsg(nullptr);
    ShowErrMsg("no SANE devices found");
    // Comparing the whole output also proves that the null message wrote nothing, not even the
    // tool's prefix.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dravogetscerror: no SANE devices found\n");
}

// A backend of the test's own behind the seven entry pointers.
struct FakeBackend {
    // The entry pointers are plain functions without an object, so the script has to be static. It
    // keeps its values from test to test until SetUp writes them again.
    static inline int listStatus = SANE_STATUS_GOOD;
    static inline int deviceCount = 1;
    static inline int openStatus = SANE_STATUS_GOOD;
    static inline int countStatus = SANE_STATUS_GOOD;
    // The name at index 0 belongs to option 1; a null entry is an option without a name.
    static inline std::vector<const char*> optionNames;  // options 1, 2, ...
    // The size the descriptor announces. Control copies the whole of value regardless, so value
    // must not be longer than the larger of this and 11 bytes.
    static inline SANE_Int valueSize = 11;
    static inline std::string value;  // bytes written into the caller's buffer
    static inline int valueStatus = SANE_STATUS_GOOD;

    static inline SANE_Device device{"dravo:qx-3706wu:001:005", "DRAVO", "qx-3706wu", "sheetfed scanner"};
    static inline const SANE_Device* list[2] = {};
    static inline SANE_Option_Descriptor descriptor{};
    static inline int handle = 0;

    static int GetDevices(const SANE_Device*** devices, SANE_Bool) {
        // One device at most is listed, however large deviceCount is. The list is filled even when
        // listStatus is a failure, so that case shows that the status alone stops the query.
        list[0] = deviceCount > 0 ? &device : nullptr;
        list[1] = nullptr;
        *devices = list;
        return listStatus;
    }
    static int Open(SANE_String_Const, SANE_Handle* h) {
        // A failed open leaves the caller's handle as it was, which after SetUp is null.
        if (openStatus == SANE_STATUS_GOOD) *h = &handle;
        return openStatus;
    }
    static const SANE_Option_Descriptor* Descriptor(SANE_Handle, SANE_Int option) {
        // One descriptor serves all options, so a pointer from an earlier call shows the option
        // asked for last.
        descriptor = {};
        // Option 0 and numbers past the list get a null name instead of reading outside the
        // vector.
        descriptor.name = option >= 1 && option <= static_cast<SANE_Int>(optionNames.size()) ? optionNames[option - 1]
                                                                                             : nullptr;
        descriptor.type = SANE_TYPE_STRING;
        descriptor.size = valueSize;
        return &descriptor;
    }
    static int Control(SANE_Handle, SANE_Int option, SANE_Action, void* out, SANE_Int*) {
        // The count includes option 0 itself: three names give 4.
        if (option == 0) {
            *static_cast<SANE_Int*>(out) = static_cast<SANE_Int>(optionNames.size()) + 1;
            return countStatus;
        }
        if (valueStatus == SANE_STATUS_GOOD) std::memcpy(out, value.data(), value.size());
        return valueStatus;
    }
};

class GetScannerInfoTest : public testing::Test {
protected:
    // Writes every field the tests change, because they also call it by hand between the cases of
    // a table.
    void SetUp() override {
        FakeBackend::listStatus = SANE_STATUS_GOOD;
        FakeBackend::deviceCount = 1;
        FakeBackend::openStatus = SANE_STATUS_GOOD;
        FakeBackend::countStatus = SANE_STATUS_GOOD;
        // The wanted option comes third, behind another name and an unnamed option, so the search
        // has to step over both.
        FakeBackend::optionNames = {"mode", nullptr, "get-sc-error"};
        FakeBackend::valueSize = 11;
        // Ten characters and the literal's own NUL make the 11 bytes; without the length the
        // string would leave out the NUL.
        FakeBackend::value = std::string("0x03800C59", 11);
        FakeBackend::valueStatus = SANE_STATUS_GOOD;
        // Only the entries GetScannerInfo calls are replaced; init, exit and close stay unset, so
        // a test of the whole run would need them too.
        g_fcp_sane_dravo_get_devices = FakeBackend::GetDevices;
        g_fcp_sane_dravo_open = FakeBackend::Open;
        g_fcp_sane_dravo_get_option_descriptor = FakeBackend::Descriptor;
        g_fcp_sane_dravo_control_option = FakeBackend::Control;
        g_pScannerHandle = nullptr;
    }

    struct Outcome {
        int status;
        std::string out;
        std::string err;
    };
    Outcome Run() {
        char value[kScErrorValueSize] = {};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = GetScannerInfo(value);
        std::fflush(stdout);
        Outcome o{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
        return o;
    }
};

TEST_F(GetScannerInfoTest, PrintsTheValueOfTheFirstOptionOfThatName) {
    const Outcome o = Run();
    EXPECT_EQ(o.status, SANE_STATUS_GOOD);
    EXPECT_EQ(o.out, "0x03800C59\n");
    EXPECT_EQ(o.err, "");
}

TEST_F(GetScannerInfoTest, FailuresNameTheStepAndTheStatus) {
    struct Case {
        const char* what;
        // Runs after SetUp, so each case differs from the working scanner in a single point.
        std::function<void()> arrange;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"no device", [] { FakeBackend::listStatus = SANE_STATUS_INVAL; }, SANE_STATUS_INVAL,
         "dravogetscerror: no SANE devices found\n"},
        {"an empty list", [] { FakeBackend::deviceCount = 0; }, SANE_STATUS_GOOD,
         "dravogetscerror: no SANE devices found\n"},
        {"busy", [] { FakeBackend::openStatus = SANE_STATUS_DEVICE_BUSY; }, SANE_STATUS_DEVICE_BUSY,
         "dravogetscerror: open of device dravo:qx-3706wu:001:005 failed: Device busy\n"},
        {"an open status beyond the table", [] { FakeBackend::openStatus = 40; },
         40,
         "dravogetscerror: open of device dravo:qx-3706wu:001:005 failed: Error during device I/O\n"},
        {"no count", [] { FakeBackend::countStatus = SANE_STATUS_IO_ERROR; }, SANE_STATUS_IO_ERROR,
         "dravogetscerror: unable to determine option count\n"},
        {"no such option", [] { FakeBackend::optionNames = {"mode"}; }, SANE_STATUS_INVAL,
         "dravogetscerror: get the value of option get-sc-error failed: Invalid argument\n"},
        {"no option besides the count", [] { FakeBackend::optionNames = {}; }, SANE_STATUS_INVAL,
         "dravogetscerror: get the value of option get-sc-error failed: Invalid argument\n"},
        {"value not readable", [] { FakeBackend::valueStatus = SANE_STATUS_INVAL; }, SANE_STATUS_INVAL,
         "dravogetscerror: get the value of option get-sc-error failed: Invalid argument\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, the failing list status of the first case would carry over and hide
        // the later failures.
        SetUp();
        c.arrange();
        const Outcome o = Run();
        EXPECT_EQ(o.status, c.status);
        // A failure must leave standard output empty, including the empty list, whose status is
        // still SANE_STATUS_GOOD.
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
    }
}

TEST_F(GetScannerInfoTest, ValuesArePrintedUpToTheFirstNulWithinElevenBytes) {
    const struct {
        // Built with an explicit length, since the bytes after a NUL count: "0x1", the NUL and
        // "garbage" make 3 + 1 + 7 = 11.
        std::string written;
        SANE_Int size;
        const char* out;
    } cases[] = {
        {std::string("", 1), 11, "\n"},  // an empty value is still a line
        {std::string("0x1\0garbage", 11), 11, "0x1\n"},
        {"0123456789A", 11, "0123456789A\n"},  // no NUL within the 11 bytes
        // A backend announcing more room than 11 bytes writes into room of
        // that size; the tool still prints from the first 11.
        {std::string("0123456789ABCDEF\0", 17), 17, "0123456789A\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        SetUp();
        FakeBackend::value = c.written;
        // With 17 announced, the query makes room for 17 bytes but prints "0123456789A", the first
        // 11.
        FakeBackend::valueSize = c.size;
        const Outcome o = Run();
        EXPECT_EQ(o.status, SANE_STATUS_GOOD);
        EXPECT_EQ(o.out, c.out);
    }
}

}  // namespace
