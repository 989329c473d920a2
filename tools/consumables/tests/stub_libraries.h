// The two libraries replaced by stub tables: every bound function pointer
// of the tool points at a stub over one scripted state, and each call is
// logged.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "consumables.h"

namespace consumables::testing {

// What the tool prints when it cannot reach the scanner.
inline const std::string kNotConnected =
    "dravoconsumables: The scanner is not connected, or may be in use by another application\n";

// One record holds both the script the stubs answer from and the log they write. The defaults let
// the scripted calls succeed, but devices starts empty, so a test must add a scanner before the
// tool can find one.
struct StubState {
    std::vector<std::string> devices;
    int startExclusive = 1;
    int lastError = 0;
    WENDLWC_MULTI_MODEL_INFO multiModel = {0, 0, 0};
    bool noMultiModel = false;
    std::deque<std::vector<unsigned char>> firmware;  // replies in turn; an empty one fails
    // Answers each version request once the firmware queue has run dry, so a test that scripts no
    // replies still gets these four characters.
    std::vector<unsigned char> lastFirmware = {'0', '2', '0', '0'};
    std::string version;  // "Version" of the settings file; empty: the default
    int initSystemToolPath = 1;
    int initResult = 1;
    int marlixResult = 1, devInfoResult = 1, eepromResult = 1;
    MarlixInfoRecord marlix = {};
    qor_dev_info devInfo = {};
    OffsetData offsets = {};
    unsigned char firmHandedOn[16] = {};
    int modeSelectCode = 0;  // left in the minutes by the mode-page call; 0: none
    int powerSavingResult = 1;
    int setEepromResult = 0;
    std::deque<int> setOffsetResults;  // in turn, then 1
    OffsetData lastOffsets = {};
    std::vector<std::string> calls;
    // Values passed to the sleep hook, in order; nothing is waited for.
    std::vector<unsigned> sleeps;
};

// The stubs are lambdas without captures, since only those convert to plain function pointers, so
// they reach the state through this function. Being inline, it yields the same object in every
// source file that includes the header.
inline StubState& Stub() {
    static StubState state;
    return state;
}

// A feeder scanner with the three usual counters, the sleep timer (5 to 60
// minutes) and automatic power-off after 2 hours, all offered.
inline void FillFeederScanner(MarlixInfoRecord& m) {
    m.pszCleaningLabel = "After cleaning:";
    m.pszRollerLabel = "Brake Roller:";
    m.pszPickRollerLabel = "Pick Roller:";
    m.bSleepTimer = 1;
    // The limits count steps of five minutes: 1 * 5 = 5 and 12 * 5 = 60.
    m.nSleepMin = 1;
    m.nSleepMax = 12;
    m.bPowerOff = 1;
    m.bPowerOffActive = 1;
    m.nPowerOffHours = 1;
    m.bPowerConsumption = 1;
}

inline void Log(const std::string& call) { Stub().calls.push_back(call); }

// Changes the pointers alone and leaves the script and log as they are, so it can be repeated in
// the middle of a test, as Run does. The stubs read Stub() when called, so a script set after this
// still counts.
inline void InstallStubs() {
    g_fcpwendlwc_GetDeviceTotalNum = [] { return static_cast<int>(Stub().devices.size()); };
    g_fcpwendlwc_GetDeviceName = [](int i) -> const char* {
        // The text belongs to the devices vector, so the pointer holds only until a test changes
        // that vector.
        return i >= 0 && i < static_cast<int>(Stub().devices.size()) ? Stub().devices[i].c_str() : nullptr;
    };
    g_fcpwendlwc_StartExcusive = [](const char* name) {
        Log(std::string("StartExcusive ") + name);
        return Stub().startExclusive;
    };
    g_fcpwendlwc_EndExcusive = [](const char* name) {
        // Adding a null pointer to a std::string is undefined, so a null name gets a text of its
        // own in the log.
        Log(std::string("EndExcusive ") + (name ? name : "(null)"));
        return 1;
    };
    g_fcpwendlwc_Open = [](const char*) { return 1; };
    g_fcpwendlwc_Close = [] { return 1; };
    g_fcpwendlwc_GetFirmVersion = [](const char* name, unsigned char* buffer, unsigned short length) {
        Log(std::string("GetFirmVersion ") + name);
        // With firmware = {{}, {'0', '3'}} the first call returns 0, the second copies two bytes,
        // and the third falls back to lastFirmware.
        std::vector<unsigned char> reply = Stub().lastFirmware;
        if (!Stub().firmware.empty()) {
            reply = Stub().firmware.front();
            Stub().firmware.pop_front();
        }
        if (reply.empty()) return 0;
        // Copies no more than the caller's length; after a shorter reply the rest of the buffer
        // keeps its old bytes.
        std::memcpy(buffer, reply.data(), std::min<std::size_t>(length, reply.size()));
        return 1;
    };
    g_fcpwendlwc_InquiryVPD = [](const char*, unsigned char*, unsigned short, int) { return 1; };
    g_fcpwendlwc_GetXMLSettings2 = [](const char* key, const char* fallback, const char*) -> const char* {
        // Static so that the returned pointer outlives the call. The next call overwrites the
        // text, so two settings cannot be held by pointer at once.
        static std::string value;
        // Only "Version" can be scripted; other keys give back the fallback, which must not be
        // null because it is turned into a string.
        value = std::string(key) == "Version" && !Stub().version.empty() ? Stub().version : fallback;
        return value.c_str();
    };
    g_fcpwendlwc_GetLastErrorInfo = [] { return Stub().lastError; };
    g_fcpwendlwc_GetMultiModelInfo = [](const char*) -> WENDLWC_MULTI_MODEL_INFO* {
        return Stub().noMultiModel ? nullptr : &Stub().multiModel;
    };
    g_fcpwendlwc_InitSystemToolPath = [] { return Stub().initSystemToolPath; };
    g_fcpinitlibrary = [](const char* device, int) {
        Log(std::string("initlibrary ") + device);
        return Stub().initResult;
    };
    g_fcpexitlibrary = [] { Log("exitlibrary"); };
    g_fcpSetFirmVersion = [](const unsigned char* version) { std::memcpy(Stub().firmHandedOn, version, 16); };
    // The record is written even when the scripted result reports a failure; the same goes for
    // g_fcpOnInitDialog.
    g_fcpGetMarlixInfo = [](MarlixInfoRecord* out) {
        *out = Stub().marlix;
        return Stub().marlixResult;
    };
    g_fcpOnInitDialog = [](qor_dev_info* out) {
        *out = Stub().devInfo;
        return Stub().devInfoResult;
    };
    g_fcpGetEEPROMData = [] { return Stub().eepromResult; };
    g_fcpGetOffSetData = [](OffsetData* out) { *out = Stub().offsets; };
    g_fcpSetOffSetData = [](OffsetData* data) {
        // The log shows one field of the record; a test that checks the others reads lastOffsets,
        // which keeps the latest call only.
        Log("SetOffSetData " + std::to_string(data->feederFrontMain));
        Stub().lastOffsets = *data;
        // With setOffsetResults = {0} the first call returns 0 and later ones return 1.
        if (Stub().setOffsetResults.empty()) return 1;
        const int r = Stub().setOffsetResults.front();
        Stub().setOffsetResults.pop_front();
        return r;
    };
    g_fcpSetPowerOffTime = [](unsigned char code) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02x", code);
        Log(std::string("SetPowerOffTime ") + text);
        return 1;
    };
    g_fcpOnPowerDownLowMode = [](int mode) {
        Log("OnPowerDownLowMode " + std::to_string(mode));
        return 1;
    };
    g_fcpModeSelect_LongTimer = [](char*, unsigned short* minutes) {
        // Logged before the value is replaced, so the log shows the minutes the tool passed in.
        Log("ModeSelect_LongTimer " + std::to_string(*minutes));
        if (Stub().modeSelectCode) *minutes = static_cast<unsigned short>(Stub().modeSelectCode);
        return 1;
    };
    g_fcpSetPowerSavingEEPROM = [](unsigned int minutes) {
        Log("SetPowerSavingEEPROM " + std::to_string(minutes));
        return Stub().powerSavingResult;
    };
    // The logged names of the reset calls start with "On", unlike the pointers' names; expected
    // logs must use that spelling.
    g_fcpResetAfterCleaning = [] { Log("OnResetAfterCleaning"); };
    g_fcpResetBrake = [] { Log("OnResetBrake"); };
    g_fcpResetPick = [] { Log("OnResetPick"); };
    g_fcpResetRemaink = [] { Log("OnResetRemaink"); };
    g_fcpResetSeparator = [] { Log("OnResetSeparator"); };
    g_fcpSetEEPROMData = [] {
        Log("SetEEPROMData");
        return Stub().setEepromResult;
    };
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunStateForTesting();
        // The state outlives a single test, so a fresh one drops the script, log and sleeps of the
        // test before.
        Stub() = StubState();
        InstallStubs();
        // Reports success without loading anything; the pointers already lead to the stubs.
        SetLibraryOpenerForTesting([] { return 1; });
        SetSleepForTesting([](unsigned us) { Stub().sleeps.push_back(us); });
    }
    void TearDown() override {
        ResetRunStateForTesting();
        SetLibraryOpenerForTesting(nullptr);
    }

    struct Outcome {
        int status;
        std::string out;
    };
    // The run with these words after the program name.
    Outcome Run(std::vector<std::string> words) {
        // The list is taken by value, so the program name goes into a copy. One word given makes
        // an argc of 2.
        words.insert(words.begin(), "dravoconsumables");
        std::vector<char*> argv;
        // These pointers lead into the strings of words, so words must not change from here until
        // the run is over.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = RunConsumables(static_cast<int>(words.size()), argv.data());
        Outcome outcome{status, ::testing::internal::GetCapturedStdout()};
        ::testing::internal::GetCapturedStderr();
        // The teardown unbinds nothing, but a run closes what it opened.
        InstallStubs();
        return outcome;
    }
    // A printout of the opened scanner's records.
    template <typename Fn>
    std::string Printed(Fn print) {
        ::testing::internal::CaptureStdout();
        print();
        fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
};

}  // namespace consumables::testing
