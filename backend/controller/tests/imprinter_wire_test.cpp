// The imprinter against the simulated scanner: the counter type read from
// its imprinter page, and the pattern and descriptors as they arrive.
#include "wire/qx_command_set.h"
#include "imprinter/qx_imprinter.h"
#include "wire/qx_result_codes.h"
#include "wire/qx_usb_port.h"

#include "devices/scanner_table.h"
#include "dravosim/simulator.h"

#include <gtest/gtest.h>
#include <libusb.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The command wrapper's bulk pipes over the simulator's libusb functions.
class LibusbPort : public QxUsbPort {
public:
    // The port takes over the open handle and closes it in its destructor, so the code that opened
    // it must not close it as well.
    explicit LibusbPort(libusb_device_handle* handle) : m_handle(handle) {}
    ~LibusbPort() override {
        if (m_handle) libusb_close(m_handle);
    }
    // libusb takes the limit in milliseconds and reads 0 as no limit, so setting 0 makes a
    // transfer wait for as long as the device stays silent.
    void SetUsbTimeOut(int ms) override { m_timeout = static_cast<unsigned>(ms); }
    int RawWriteData(const unsigned char* buffer, uint32_t length) override {
        int moved = 0;
        // libusb has one non-const buffer parameter for both directions, hence the cast; on an OUT
        // endpoint such as 0x02 the data is only read.
        int rc = libusb_bulk_transfer(m_handle, 0x02, const_cast<unsigned char*>(buffer), static_cast<int>(length),
                                      &moved, m_timeout);
        // A short transfer is a failure too: libusb can return 0 with fewer bytes moved than were
        // asked for.
        return rc == 0 && moved == static_cast<int>(length) ? 0 : -1;
    }
    int RawReadData(unsigned char* buffer, uint32_t length, uint32_t* lengthRead) override {
        int moved = 0;
        int rc = libusb_bulk_transfer(m_handle, 0x81, buffer, static_cast<int>(length), &moved, m_timeout);
        *lengthRead = static_cast<uint32_t>(moved);
        // The count is stored before the verdict, so a caller that gets -1 can still see how many
        // bytes arrived.
        return rc == 0 && moved == static_cast<int>(length) ? 0 : -1;
    }
    std::unique_lock<std::recursive_mutex> LockExchange() override {
        // The mutex is recursive, so a thread that already holds the exchange can lock it again
        // without blocking itself.
        return std::unique_lock<std::recursive_mutex>(m_mutex);
    }

private:
    libusb_device_handle* m_handle;
    unsigned m_timeout = 1000;
    std::recursive_mutex m_mutex;
};

// An imprinter page whose last byte carries the counter-type bits.
std::string VpdF0(uint8_t byte99) {
    std::ostringstream text;
    for (int i = 0; i < 100; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", i == 99 ? byte99 : 0);
        // There is no separator after byte 99, so callers can append further scenario lines
        // directly to the result.
        text << hex << (i < 99 ? " " : "");
    }
    return text.str();
}

// Each test writes a scenario, opens the simulated scanner through Attach, runs PreparePage or a
// single imprinter call, and then compares what the device model and the trace recorded. The three
// hook variables at the end of the class are the state shared between the test and the imprinter.
class ImprinterWire : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/imprinter_wire_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_savedRow = lpScannerTable;
        lpScannerTable = GetScannerTableFor(30);  // a model with a back-side imprinter
        ASSERT_NE(lpScannerTable, nullptr);
    }
    void TearDown() override {
        // Users go before what they use: the imprinter holds a raw pointer to the command set,
        // which holds one to the port. Resetting the port closes the handle while the simulator
        // still has the scenario it was opened under.
        m_imprinter.reset();
        m_commands.reset();
        m_port.reset();
        dravosim::Simulator::Reload("");
        lpScannerTable = m_savedRow;
        std::filesystem::remove_all(m_dir);
    }

    // Attaches one scanner with `extra` scenario lines and opens it.
    void Attach(const std::string& extra) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Reload reads it.
        std::ofstream(m_dir + "/scenario.ini") << "[scanner]\nvendor = 0x3f1a\nproduct = 0x0101\n" << extra << "\n";
        dravosim::Simulator::Reload(m_dir + "/scenario.ini", m_dir + "/trace.txt");
        libusb_device** list = nullptr;
        libusb_device_handle* handle = nullptr;
        const ssize_t count = libusb_get_device_list(nullptr, &list);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(libusb_open(list[0], &handle), 0);
        // The open handle keeps its own reference to the device, so the list and its references
        // can be released here.
        libusb_free_device_list(list, 1);
        ASSERT_EQ(libusb_claim_interface(handle, 0), 0);
        m_port = std::make_unique<LibusbPort>(handle);
        m_commands = std::make_unique<QxCommandSet>(m_port.get());
        QxImprinter::Hooks hooks;
        // The hooks refer to members of this fixture, so the imprinter must not outlive it. The
        // settings are copied out even when the configured result is an error.
        hooks.setEndorserInfo = [this](QxEndorserSettings* s) {
            ++m_setEndorserInfoCalls;
            *s = m_settings;
            return m_setEndorserInfoResult;
        };
        hooks.counterType = &m_counterType;
        hooks.sendEndorser = &m_sendEndorser;
        m_imprinter = std::make_unique<QxImprinter>(m_commands.get(), std::move(hooks));
    }

    // What the page preparation does before each page.
    uint32_t PreparePage() {
        // The counter type is read again for every page. A type of zero ends the preparation with
        // QX_OK and without any endorser command.
        uint32_t error = m_imprinter->SC_SupportEndoCounterType(m_counterType);
        if (error != QX_OK || m_counterType == 0) return error;
        return m_imprinter->DoImprinterEndorser();
    }

    // Returns a snapshot by value: pages prepared later do not show up in it, so call this again
    // after each step that is to be checked.
    dravosim::ImprinterModel Device() { return dravosim::Simulator::Instance().device(0)->imprinter(); }

    // Operation codes of the commands traced so far.
    std::vector<int> Opcodes() {
        std::vector<int> codes;
        std::ifstream in(m_dir + "/trace.txt");
        std::string line;
        while (std::getline(in, line)) {
            // Command blocks: 'C' (43), 18 zero bytes, the CDB.
            if (line.rfind("OUT 43 ", 0) != 0) continue;
            // Skipping the four characters of "OUT " leaves 43 as token 0. The 18 zero bytes are
            // tokens 1 to 18, and the operation code is token 19.
            std::istringstream bytes(line.substr(4));
            std::string token;
            std::vector<std::string> tokens;
            while (bytes >> token) tokens.push_back(token);
            // A whole block is 1 + 18 + 12 = 31 bytes; lines of another length are passed over.
            if (tokens.size() == 31) codes.push_back(std::stoi(tokens[19], nullptr, 16));
        }
        return codes;
    }

    static QxEndorserSettings BackSide(const char* text, uint32_t counter) {
        QxEndorserSettings s;
        s.usSide = 1;
        s.usEnable = 1;
        s.lOffset = 600;
        s.ucPrintMode = 1;
        s.lCounter = static_cast<int32_t>(counter);
        s.ulCounter32 = counter;
        // The text goes through "%s" so that its own conversions, such as %05ud, are stored as
        // written instead of being expanded here.
        std::snprintf(s.szEndorseString, sizeof s.szEndorseString, "%s", text);
        return s;
    }

    std::string m_dir;
    const QOR_SCANNER_TABLE* m_savedRow = nullptr;
    std::unique_ptr<LibusbPort> m_port;
    std::unique_ptr<QxCommandSet> m_commands;
    std::unique_ptr<QxImprinter> m_imprinter;
    QxEndorserSettings m_settings;
    uint32_t m_setEndorserInfoResult = QX_OK;
    int m_setEndorserInfoCalls = 0;
    uint16_t m_counterType = 0;
    int32_t m_sendEndorser = 2;
};

TEST_F(ImprinterWire, StringReachesTheDeviceByteForByte) {
    Attach("vpd_f0 = " + VpdF0(0x11));  // one counter, text around it
    m_settings = BackSide("INV-%05ud \xA4\xA2 100%%", 41);
    ASSERT_EQ(PreparePage(), QX_OK);
    // The last page byte 0x11 becomes type 0x8004, and the successful set-up moves the send state
    // from its initial 2 to 0.
    EXPECT_EQ(m_counterType, 0x8004);
    EXPECT_EQ(m_sendEndorser, 0);

    const dravosim::ImprinterModel device = Device();
    ASSERT_EQ(device.patterns().size(), 1u);
    // The two bytes above 0x7F are dropped while the spaces on both sides of them stay, which
    // leaves 16 characters.
    const std::string text = "INV-%05ud  100%%";
    // The header has 18 bytes. 0x02 0x58 is the offset 600 with the high byte first, and the last
    // byte is the text length without the terminating zero that follows the text.
    Bytes expected = {0x00, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0x02, 0x58, 0x00, 0, 0x01, 0, 0, 0, 0,
                      static_cast<uint8_t>(text.size())};
    expected.insert(expected.end(), text.begin(), text.end());
    expected.push_back(0);
    EXPECT_EQ(device.patterns()[0].bytes, expected);
    EXPECT_EQ(device.patterns()[0].qualifier, 0);

    // The device string holds a five-digit counter: the wide counter starts
    // 100000 further on.
    ASSERT_EQ(device.descriptors().size(), 1u);
    EXPECT_EQ(device.descriptors()[0].bytes, (Bytes{0x00, 0x60, 0x00, 0x01, 0x86, 0xC9}));
    // The descriptor ends in 0x000186C9 = 100041 = 100000 + 41. The five-digit field prints its
    // last five digits, 00041, so the offset does not show.
    EXPECT_EQ(device.PrintedLine(), "INV-00041  100%");

    // Counter type before the page, twice for the pattern's two conversions,
    // once for the descriptor's.
    EXPECT_EQ(Opcodes(), (std::vector<int>{0x12, 0x12, 0x12, 0x2A, 0x12, 0xC1}));
}

TEST_F(ImprinterWire, DatesAreRenderedForTheDevice) {
    Attach("vpd_f0 = " + VpdF0(0x11));
    m_settings = BackSide("%YYYY-%MM-%DD #%04ud", 7);
    // The clock is read on both sides of the call because the date may change in between; either
    // day is accepted.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(PreparePage(), QX_OK);
    const std::time_t after = std::time(nullptr);
    auto render = [](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        char text[32];
        // The doubled percent sign leaves %04ud in the text, as only the date parts are replaced
        // before sending and the device fills in the counter.
        std::strftime(text, sizeof text, "%Y-%m-%d #%%04ud", &local);
        return std::string(text);
    };
    ASSERT_EQ(Device().patterns().size(), 1u);
    const std::string sent = Device().patterns()[0].text;
    EXPECT_TRUE(sent == render(before) || sent == render(after)) << sent;
    EXPECT_EQ(Device().descriptors()[0].counter, 7u);  // no five-digit counter: no offset
}

TEST_F(ImprinterWire, OncePerBatch) {
    Attach("vpd_f0 = " + VpdF0(0x11));
    m_settings = BackSide("P%03ud", 1);
    ASSERT_EQ(PreparePage(), QX_OK);
    ASSERT_EQ(PreparePage(), QX_OK);  // second page of the batch: only the counter type
    EXPECT_EQ(Device().patterns().size(), 1u);
    EXPECT_EQ(Device().descriptors().size(), 1u);
    EXPECT_EQ(m_setEndorserInfoCalls, 1);

    // The value 2 makes the next page send the pattern and the descriptor again; after a success
    // it is 0 and pages skip both.
    m_sendEndorser = 2;  // the batch ended
    ASSERT_EQ(PreparePage(), QX_OK);
    EXPECT_EQ(Device().patterns().size(), 2u);
    EXPECT_EQ(Device().descriptors().size(), 2u);
}

TEST_F(ImprinterWire, FailedSetUpIsRetriedOnTheNextPage) {
    Attach("vpd_f0 = " + VpdF0(0x11) + "\n[fault]\nkind = check\ncommand = c1\nsense = 05 26 00\ntimes = 1");
    m_settings = BackSide("P%03ud", 1);
    EXPECT_EQ(PreparePage(), QX_ERR_CTL_STATUS_NOT_GOOD);
    EXPECT_EQ(m_sendEndorser, 2);
    EXPECT_EQ(PreparePage(), QX_OK);
    EXPECT_EQ(m_sendEndorser, 0);
    // The pattern goes out before the descriptor, whose command c1 is the one that fails. The
    // first try therefore leaves a pattern alone and the retry adds both, giving two patterns and
    // one descriptor.
    EXPECT_EQ(Device().patterns().size(), 2u);
    EXPECT_EQ(Device().descriptors().size(), 1u);
}

TEST_F(ImprinterWire, SetEndorserInfoFailureSendsNothing) {
    Attach("vpd_f0 = " + VpdF0(0x11));
    m_setEndorserInfoResult = QX_ERR_CTL_ILLEGAL_PARAM;
    EXPECT_EQ(PreparePage(), QX_ERR_CTL_ILLEGAL_PARAM);
    EXPECT_EQ(m_sendEndorser, 2);
    EXPECT_TRUE(Device().patterns().empty());
    // The hook runs after the counter type is read and before anything is sent, and its error code
    // is returned unchanged.
    EXPECT_EQ(Opcodes(), (std::vector<int>{0x12}));
}

TEST_F(ImprinterWire, DisabledImprinterSendsOnlyTheDescriptor) {
    Attach("vpd_f0 = " + VpdF0(0x11));
    m_settings = BackSide("P%03ud", 1);
    m_settings.usEnable = 0;
    ASSERT_EQ(PreparePage(), QX_OK);
    EXPECT_TRUE(Device().patterns().empty());
    EXPECT_EQ(Device().descriptors().size(), 1u);
}

TEST_F(ImprinterWire, DeviceWithoutStringSupportGetsTheShortPattern) {
    Attach("vpd_f0 = " + VpdF0(0x11));
    // The row is static because lpScannerTable still points to it after the test body has
    // returned, until TearDown restores the saved row.
    static const QOR_SCANNER_TABLE kCounterOnly{30, {13, 2, 1, 2, 15, 86, 43}};
    lpScannerTable = &kCounterOnly;
    m_settings = BackSide("P%03ud", 1);
    ASSERT_EQ(PreparePage(), QX_OK);
    ASSERT_EQ(Device().patterns().size(), 1u);
    // Compared with the full pattern, the first byte is 0x80, byte 12 is 0 and no text follows.
    // The last byte still gives the length of "P%03ud", 6.
    EXPECT_EQ(Device().patterns()[0].bytes,
              (Bytes{0x80, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0x02, 0x58, 0x00, 0, 0x00, 0, 0, 0, 0, 6}));
    EXPECT_FALSE(Device().patterns()[0].has_text);
}

TEST_F(ImprinterWire, DeviceWithoutImprinterPageFails) {
    Attach("vpd_f0 = none");
    // The odd start value shows that the call itself writes the zero, here even though it fails.
    uint16_t type = 5;
    EXPECT_EQ(m_imprinter->SC_SupportEndoCounterType(type), QX_ERR_CTL_STATUS_NOT_GOOD);
    EXPECT_EQ(type, 0);
}

TEST_F(ImprinterWire, DeviceReportingNoImprinterGivesTypeZero) {
    Attach("");
    uint16_t type = 5;
    EXPECT_EQ(m_imprinter->SC_SupportEndoCounterType(type), QX_OK);
    EXPECT_EQ(type, 0);
}

TEST_F(ImprinterWire, ModelWithoutImprinterIsNotAsked) {
    Attach("");
    // Without a table row the call succeeds with type 0 and puts no command on the wire, so the
    // trace stays empty.
    lpScannerTable = nullptr;
    uint16_t type = 5;
    EXPECT_EQ(m_imprinter->SC_SupportEndoCounterType(type), QX_OK);
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(Opcodes().empty());
}

TEST_F(ImprinterWire, ImprinterSideFromThePage) {
    Attach("vpd_f0 = " + VpdF0(0x12));
    // The flag is a global that outlives a test, so it is cleared first to prove that this call
    // sets it.
    g_wImprinterFlag = 0;
    uint16_t type = 0;
    ASSERT_EQ(m_imprinter->SC_SupportEndoCounterType(type), QX_OK);
    EXPECT_EQ(type, 0x0480);
    EXPECT_EQ(g_wImprinterFlag, 1);
}

}  // namespace
