// Panel settings, patterns, logs, the tone table and the long-timer page on
// the wire.
#include <cstring>

#include "wendlwatch_fixture.h"

namespace wendlwatch::testing {
namespace {


// Builds the page as text, three characters per byte ("00 " and so on). A test can therefore
// change byte n by replacing two characters at position n * 3.
std::string VpdWithReplyFlag(bool fourByteReply) {
    std::string hex;
    char b[4];
    for (int i = 0; i < 144; ++i) {
        int v = 0;
        // Byte 111 counts the bytes that follow it: 112 read so far and 32 more make the 144 of
        // this page.
        if (i == 111) v = 32;  // the page goes on: a second read of 144 bytes
        // The flag lies behind the first 112 bytes, so it is seen after the second read and not
        // before.
        if (i == 115) v = fourByteReply ? 1 : 0;
        std::snprintf(b, sizeof b, "%02X ", v);
        hex += b;
    }
    return hex;
}

// A panel block: 2 bytes big-endian data length, 2 header bytes, the data.
Bytes Block(std::size_t dataLength, unsigned char first = 1) {
    // A length of 512 gives the bytes 02 00 and a block of 516 bytes in all. The data count up
    // from `first` and wrap after 255.
    Bytes block = {static_cast<unsigned char>(dataLength >> 8), static_cast<unsigned char>(dataLength), 0, 0};
    for (std::size_t i = 0; i < dataLength; ++i) block.push_back(static_cast<unsigned char>(first + i));
    return block;
}

class PanelExports : public WendlwatchTest {
protected:
    // `extra` adds settings to the scanner's own section, while `faults` follows it as sections of
    // their own. Clearing the trace drops what attaching caused, so the tests see just the traffic
    // of their own calls.
    void AttachDevice(const std::string& extra = "", const std::string& faults = "") {
        Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2, "panel = panel.bin\n" + extra) + faults,
               UsbLine(DRAVO_USB_PID_QX_8734));
        ClearTrace();
    }
    std::vector<Bytes> Sent() { return SentDiagnostics(TraceLines()); }
    // The RECEIVE lengths asked, in order.
    std::vector<unsigned> Received() {
        std::vector<unsigned> lengths;
        for (const std::string& line : TraceLines()) {
            // The command starts at byte 19 of such a line. RECEIVE DIAGNOSTIC RESULTS (1C) has
            // its length in command bytes 3 and 4, high byte first, hence 22 and 23: 00 30 gives
            // 48.
            if (line.rfind("OUT 43", 0) != 0) continue;
            const Bytes block = LineBytes(line);
            if (block[19] == 0x1C) lengths.push_back(static_cast<unsigned>(block[22]) << 8 | block[23]);
        }
        return lengths;
    }
};

// The return values differ between the calls. A good write gives 0 from SetTVPSettingsData, but 1
// from SetTVPSettings and the two pass-through calls; a refusal by the device or a block that is
// too long gives -2.
TEST_F(PanelExports, PanelWritesAsOneTable) {
    struct Case {
        const char* what;
        std::function<int()> call;
        int expected;
        // A 516-byte block after a 16-byte name makes 532 bytes. The pass-through puts 18 more in
        // front, which makes 550.
        std::size_t sent;  // bytes of the write frame; 0: nothing sent
        std::string extra;
    };
    Bytes block516 = Block(512);
    // One data byte over the limit: 513 and the 4 header bytes make the 517 passed below.
    Bytes block513 = Block(513);
    Bytes raw517(517, 1);
    const Case cases[] = {
        {"raw data of 517 bytes", [&] { return wendlwc_SetTVPSettingsData(kDevice, raw517.data(), 517); }, -2, 0, ""},
        {"raw data of 516 bytes", [&] { return wendlwc_SetTVPSettingsData(kDevice, block516.data(), 516); }, 0, 532,
         ""},
        {"block with length field 0x0200", [&] { return wendlwc_SetTVPSettings(kDevice, block516.data(), 516); }, 1,
         532, ""},
        {"block longer than 512", [&] { return wendlwc_SetTVPSettings(kDevice, block513.data(), 517); }, -2, 0, ""},
        {"refused raw data", [&] { return wendlwc_SetTVPSettingsData(kDevice, block516.data(), 516); }, -2, 532,
         "panel_refuse = 1\n"},
        {"refused block", [&] { return wendlwc_SetTVPSettings(kDevice, block516.data(), 516); }, -2, 532,
         "panel_refuse = 1\n"},
        {"block through the pass-through", [&] { return wendlwc_SetTVPSettingsCGA(kDevice, block516.data(), 516); }, 1,
         550, ""},
        {"raw data through the pass-through",
         [&] { return wendlwc_SetTVPSettingsDataCGA(kDevice, block516.data(), 516); }, 1, 550, ""},
        {"refused through the pass-through",
         [&] { return wendlwc_SetTVPSettingsDataCGA(kDevice, block516.data(), 516); }, -2, 550, "panel_refuse = 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachDevice(c.extra);
        EXPECT_EQ(c.call(), c.expected);
        const std::vector<Bytes> sent = Sent();
        if (c.sent == 0) {
            // The notes are checked too, so the length is refused before the device is even
            // opened.
            EXPECT_TRUE(TraceWithNotes().empty()) << "nothing sent";
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].size(), c.sent);
        // Skips the 18 bytes that the pass-through puts in front; the name and everything after it
        // are the same on both ways.
        const std::size_t name = c.sent == 550 ? 18 : 0;
        EXPECT_EQ(Text(sent[0], name, 16), "PUT TVP SET DAT ");
    }
}

// The device answers a panel write with 2 or 4 bytes, and byte 115 of the page tells which. The
// write therefore asks for the page first and then for a reply of that length.
TEST_F(PanelExports, PanelWriteReplyLengthFollowsTheVitalProductData) {
    for (bool four : {false, true}) {
        SCOPED_TRACE(four);
        AttachDevice("vpd_f0 = " + VpdWithReplyFlag(four) + "\n");
        Bytes block = Block(8);
        EXPECT_EQ(wendlwc_SetTVPSettings(kDevice, block.data(), static_cast<unsigned short>(block.size())), 1);
        const std::vector<std::string> lines = TraceLines();
        // 0x70 is 112, which ends exactly at the byte that tells how much follows. The second
        // inquiry asks for 0x90, or 144, and so includes the flag.
        EXPECT_EQ(lines.at(2), CommandLine("12 01 F0 00 70 00")) << "the 112-byte probe";
        EXPECT_EQ(lines.at(5), CommandLine("12 01 F0 00 90 00")) << "and the whole page";
        EXPECT_EQ(Received(), std::vector<unsigned>{four ? 4u : 2u});
    }
    // Byte 111 above 143 would need more than one length byte: no second read.
    std::string vpd = VpdWithReplyFlag(true);
    // Hex 90 is 144, and 112 + 144 = 256 no longer fits into one byte; 143 would give 255. The
    // flag in this page is set, but it is not read, so the reply length stays at 2.
    vpd.replace(111 * 3, 2, "90");
    AttachDevice("vpd_f0 = " + vpd + "\n");
    Bytes block = Block(8);
    // For this call 0 is the good result.
    EXPECT_EQ(wendlwc_SetTVPSettingsData(kDevice, block.data(), static_cast<unsigned short>(block.size())), 0);
    EXPECT_EQ(Received(), std::vector<unsigned>{2u});
}

TEST_F(PanelExports, UnreadableWriteReplyIsAFailure) {
    // The fault repeats, so it is still active for the second of the two calls.
    AttachDevice("", "[fault]\nkind = short_transfer\ncommand = 1C\ntimes = 9\n");
    Bytes block = Block(8);
    // The two calls report the same failure differently: 0 here, and -1 from the raw data call,
    // where 0 would mean success.
    EXPECT_EQ(wendlwc_SetTVPSettings(kDevice, block.data(), static_cast<unsigned short>(block.size())), 0);
    EXPECT_EQ(wendlwc_SetTVPSettingsData(kDevice, block.data(), static_cast<unsigned short>(block.size())), -1);
}

// First stores a panel block and a pattern in the device, then reads them back through each call.
// The caller's buffer should hold four length bytes, the data, and zeros up to its end.
TEST_F(PanelExports, PanelAndPatternReadsPutTheLengthBytesFirst) {
    AttachDevice("pattern = pattern.bin\n");
    Bytes panel = Block(6, 0x30);
    ASSERT_EQ(wendlwc_SetTVPSettings(kDevice, panel.data(), static_cast<unsigned short>(panel.size())), 1);
    Bytes pattern = Block(3, 0x60);
    ASSERT_EQ(wendlwc_SetQZRTPatternData(kDevice, pattern.data(), static_cast<unsigned short>(pattern.size())), 1);

    unsigned char length[4];
    ASSERT_EQ(wendlwc_GetTVPSettingsLength(kDevice, length), 1);
    EXPECT_EQ(Bytes(length, length + 4), (Bytes{0, 6, 0, 0}));
    ASSERT_EQ(wendlwc_GetTVPSettingsLengthCGA(kDevice, length), 1);
    EXPECT_EQ(Bytes(length, length + 4), (Bytes{0, 6, 0, 0}));
    ASSERT_EQ(wendlwc_GetQZRTPatternLength(kDevice, length), 1);
    EXPECT_EQ(Bytes(length, length + 4), (Bytes{0, 3, 0, 0}));

    struct Case {
        const char* what;
        std::function<int(unsigned char*)> call;
        Bytes expected;
        std::size_t frameLength;
    };
    // The last two bytes are markers. They come back in the buffer, which shows that the call
    // copies the caller's four bytes there and not the header stored in the device.
    unsigned char asked[4] = {0, 6, 0x11, 0x22};
    unsigned char patternAsked[4] = {0, 3, 0, 0};
    // Frames of 20 bytes are the 16-byte name and 4 length bytes; with the 18 bytes of the
    // pass-through they are 38.
    const Case cases[] = {
        {"data", [&](unsigned char* b) { return wendlwc_GetTVPSettingsData(kDevice, b, asked, 16); },
         Concat({0, 6, 0x11, 0x22}, Block(6, 0x30)), 20},
        {"length then data", [&](unsigned char* b) { return wendlwc_GetTVPSettings(kDevice, b, 16); },
         Concat({0, 6, 0, 0}, Block(6, 0x30)), 20},
        {"data through the pass-through",
         [&](unsigned char* b) { return wendlwc_GetTVPSettingsDataCGA(kDevice, b, asked, 16); },
         Concat({0, 6, 0x11, 0x22}, Block(6, 0x30)), 38},
        {"length then data through the pass-through",
         [&](unsigned char* b) { return wendlwc_GetTVPSettingsCGA(kDevice, b, 16); },
         Concat({0, 6, 0, 0}, Block(6, 0x30)), 38},
        {"pattern data", [&](unsigned char* b) { return wendlwc_GetQZRTPatternData(kDevice, b, patternAsked, 16); },
         Concat({0, 3, 0, 0}, Block(3, 0x60)), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTrace();
        unsigned char buffer[16];
        // The fill differs from zero, so a byte the call leaves alone shows up in the comparison.
        std::memset(buffer, 0xEE, sizeof buffer);
        ASSERT_EQ(c.call(buffer), 1);
        Bytes expected = c.expected;
        // For the panel, 4 length bytes and a block of 10 make 14. Without the block's own 4
        // header bytes 10 remain, and zeros fill the rest up to 16.
        expected.erase(expected.begin() + 4, expected.begin() + 8);  // the stored block's own header
        expected.resize(16, 0);
        EXPECT_EQ(Bytes(buffer, buffer + 16), expected);
        // The last frame is the one that asks for the data; the calls that fetch the length first
        // send another before it.
        EXPECT_EQ(Sent().back().size(), c.frameLength);
    }
    ClearTrace();
    ASSERT_EQ(wendlwc_GetTVPSettingsLengthCGA(kDevice, length), 1);
    // A length request is the bare 16-byte name, here behind the 18 bytes of the pass-through.
    EXPECT_EQ(Sent().at(0).size(), 34u);
}

// The device holds 40 data bytes and the buffer takes 16, so each read must refuse without
// writing. The 0xEE fill at both ends of the buffer shows whether it did.
TEST_F(PanelExports, AnnouncedLengthBeyondTheBufferIsRefused) {
    AttachDevice();
    Bytes panel = Block(40);
    ASSERT_EQ(wendlwc_SetTVPSettings(kDevice, panel.data(), static_cast<unsigned short>(panel.size())), 1);
    unsigned char small[16];
    std::memset(small, 0xEE, sizeof small);
    unsigned char asked[4] = {0, 40, 0, 0};
    ClearTrace();
    EXPECT_EQ(wendlwc_GetTVPSettingsData(kDevice, small, asked, sizeof small), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_COMMAND);
    EXPECT_EQ(small[0], 0xEE);
    // Checked before the next calls, because those have to ask the device for the length and do
    // send something. Here the caller supplies the length, so the refusal needs no traffic.
    EXPECT_TRUE(Sent().empty()) << "refused before the read";
    EXPECT_EQ(wendlwc_GetTVPSettings(kDevice, small, sizeof small), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_COMMAND);
    EXPECT_EQ(wendlwc_GetTVPSettingsCGA(kDevice, small, sizeof small), 0);
    EXPECT_EQ(small[15], 0xEE);
}

// The fault hits the readiness check (command 00) ahead of the read. The failure path must still
// close the device, or the next call would find it open.
TEST_F(PanelExports, PanelDataWithTheUnitNotReady) {
    AttachDevice("", "[fault]\nkind = check\nsense = 02 04 00\ncommand = 00\n");
    unsigned char buffer[16];
    unsigned char asked[4] = {0, 4, 0, 0};
    EXPECT_EQ(wendlwc_GetTVPSettingsData(kDevice, buffer, asked, sizeof buffer), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_COMMAND);
    EXPECT_FALSE(Controller().IsDeviceOpen());
    EXPECT_EQ(TraceWithNotes().back(), "# close 001:002");
}

TEST_F(PanelExports, Logs) {
    WriteFile("life.bin", "LIFE-0123456789");
    std::string errors;
    // Four entries of 16 bytes, each filled with its own letter, so the last byte read tells how
    // many entries arrived.
    for (char c : {'a', 'b', 'c', 'd'}) errors += std::string(16, c);
    WriteFile("errors.bin", errors);
    AttachDevice("life_time_log = life.bin\nerror_log = errors.bin\n");
    unsigned char two[2];
    ASSERT_EQ(wendlwc_GetLifeTimeLogSize(kDevice, two), 1);
    // The life time log is sized in bytes, 15 here. The error log further down is sized in
    // entries, 4 for its 64 bytes.
    EXPECT_EQ(Bytes(two, two + 2), (Bytes{0, 15}));
    unsigned char life[15];
    ASSERT_EQ(wendlwc_GetLifeTimeLogData(kDevice, life, 15), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(life), 15), "LIFE-0123456789");
    EXPECT_EQ(Sent().back(), Concat(Bytes{'L', 'I', 'F', 'E', ' ', 'T', 'I', 'M', 'E', ' ', 'L', 'O', 'G', ' ', ' ', ' '},
                                    {0x80, 0x00, 0x0F}));

    ASSERT_EQ(wendlwc_GetErrorCodeLength(kDevice, two), 1);
    EXPECT_EQ(Bytes(two, two + 2), (Bytes{0, 4}));
    ClearTrace();
    unsigned char entries[48];
    // The last argument counts entries: 3 entries take 48 bytes, exactly the buffer, and the frame
    // carries the 3 while the RECEIVE asks for 48.
    ASSERT_EQ(wendlwc_GetErrorCodeData(kDevice, entries, 3), 1);
    const Bytes frame = Sent().at(0);
    EXPECT_EQ(Text(frame, 0, 16), "ERROR LOG       ");
    EXPECT_EQ(Bytes(frame.begin() + 16, frame.end()), (Bytes{0x82, 0x00, 0x00, 0x00, 0x03}));
    EXPECT_EQ(Received(), std::vector<unsigned>{48u});
    EXPECT_EQ(entries[47], 'c');
    // 4096 entries of 16 bytes are 65536, one more than 16 bits can hold; 4095 would still fit
    // with 65520.
    EXPECT_EQ(wendlwc_GetErrorCodeData(kDevice, entries, 4096), 0) << "more than a 16-bit length";
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_ARGUMENT);

    AttachDevice("", "[fault]\nkind = check\nsense = 05 24 00\ncommand = 1C\n");
    EXPECT_EQ(wendlwc_GetErrorCodeLength(kDevice, two), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_COMMAND);
    EXPECT_EQ(wendlwc_GetErrorCodeLength("qx-1111:001:001", two), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_NOT_LISTED);
}

TEST_F(PanelExports, ToneTableReply) {
    unsigned char table[4096];
    // Each value from 0 to 255 appears 16 times, so the last byte of the table is 4095 / 16 = 255.
    for (int i = 0; i < 4096; ++i) table[i] = static_cast<unsigned char>(i / 16);
    struct Case {
        const char* reply;
        int expected;
    } cases[] = {{"GOOD", 1}, {"FAIL", -2}, {"GOODBYE", -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        AttachDevice(std::string("lut_reply = ") + c.reply + "\n");
        EXPECT_EQ(wendlwc_SendLutData(kDevice, table), c.expected);
        const Bytes frame = Sent().at(0);
        // 16 bytes of name, 12 of header and 4096 of table. The last byte checked below shows that
        // the table arrived up to its end.
        ASSERT_EQ(frame.size(), 4124u);
        EXPECT_EQ(Bytes(frame.begin() + 16, frame.begin() + 28),
                  (Bytes{0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00}));
        EXPECT_EQ(frame[4123], 255);
        // Eight bytes are enough for GOODBYE with its seven characters, so the reply is not cut
        // down to the good word.
        EXPECT_EQ(Received(), std::vector<unsigned>{8u});
    }
}

TEST_F(PanelExports, LongTimerPage) {
    AttachDevice("mode_page_34 = 34 06 09 00 00 00 00 00\n");
    // Four header bytes and the eight of the page, which puts the page code at index 4 and its
    // first value at index 6.
    unsigned char page[12];
    EXPECT_EQ(wendlwc_ModeSense_LongTimer(kDevice, page, sizeof page), 1);
    EXPECT_EQ(page[4], 0x34);
    EXPECT_EQ(page[6], 0x09);
    // The 08 asks for no block descriptors, so the page follows the 4-byte header directly. 0C is
    // the buffer's size of 12.
    EXPECT_EQ(TraceLines().at(0), CommandLine("1A 08 34 00 0C 00"));

    unsigned char list[12] = {0, 0, 0, 0, 0x34, 0x06, 0x83, 0, 0, 0, 0, 0};
    EXPECT_EQ(wendlwc_ModeSelect_LongTimer(kDevice, list, sizeof list), 1);
    // Reading the page again shows that the device took over the value 0x83, and not just that it
    // accepted the command.
    EXPECT_EQ(wendlwc_ModeSense_LongTimer(kDevice, page, sizeof page), 1);
    EXPECT_EQ(page[6], 0x83);

    AttachDevice("mode_page_34 = 34 06 09 00 00 00 00 00\n",
                 "[fault]\nkind = check\nsense = 05 24 00\ncommand = 1A\n[fault]\nkind = check\nsense = 05 26 00\n"
                 "command = 15\n");
    // The buffer still holds 0x34 at index 4 from the read before. Without clearing it, the check
    // below could not tell old content from new.
    std::memset(page, 0, sizeof page);
    EXPECT_EQ(wendlwc_ModeSense_LongTimer(kDevice, page, sizeof page), -4);
    EXPECT_EQ(page[4], 0x00) << "the simulated device sends zeros with its CHECK CONDITION";
    EXPECT_EQ(wendlwc_ModeSelect_LongTimer(kDevice, list, sizeof list), -4);

    AttachDevice("", "[fault]\nkind = timeout\ncommand = 1A\n");
    // Each failure has its own code: -1 for a null buffer, -2 for a device that cannot be opened,
    // -3 for a transfer that fails, -4 for a CHECK CONDITION.
    EXPECT_EQ(wendlwc_ModeSense_LongTimer(kDevice, page, sizeof page), -3);
    EXPECT_EQ(wendlwc_ModeSense_LongTimer(kDevice, nullptr, 12), -1);
    EXPECT_EQ(wendlwc_ModeSense_LongTimer("qx-1111:001:001", page, 12), -2);
    // An unlisted name gives the open error here, while the log calls report it as not listed.
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_OPEN);
}

TEST_F(PanelExports, LongTimerSelectSkipsTheModelsWithoutIt) {
    Attach(Scanner(DRAVO_USB_PID_NV7106, 2, 2), UsbLine(DRAVO_USB_PID_NV7106));
    ClearTrace();
    unsigned char list[12] = {0, 0, 0, 0, 0x34, 0x06, 0x83, 0, 0, 0, 0, 0};
    // Skipping counts as success, so a result of 1 does not prove that the device received the
    // page.
    EXPECT_EQ(wendlwc_ModeSelect_LongTimer("NV-7106:002:002", list, sizeof list), 1);
    // No scanner of this name is attached, so the model is judged by the name alone, before any
    // lookup.
    EXPECT_EQ(wendlwc_ModeSelect_LongTimer("nv-7704:002:002", list, sizeof list), 1) << "any case";
    EXPECT_TRUE(TraceWithNotes().empty());
}

}  // namespace
}  // namespace wendlwatch::testing
