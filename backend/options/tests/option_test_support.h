// Fixture of the option-model tests: opens a model by device type and reads
// and writes options by name.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "added_device.h"
#include "backend_flags.h"
#include "device_table.h"
#include "frontend_option.h"
#include "option_device.h"
#include "option_model.h"
#include "option_testing.h"
#include "scan_properties.h"

// Scans in table order, so the first row of a type wins. The pointer refers to the table entry
// itself, and a null result is what makes Open add the XML rows.
inline const DEVICE_OPTION_CONTROL* RowOfDevType(int devType) {
    for (const DEVICE_OPTION_CONTROL& row : g_taSupportDevList) {
        if (row.iDevType == devType) return &row;
    }
    return nullptr;
}

// Rows for the device types that only devicetable.xml adds.
inline void AddXmlDeviceTypes() {
    for (int t = QOR_DEVTYPE_XML_FIRST; t <= QOR_DEVTYPE_XML_LAST; ++t) {
        // Skipping types that already have a row makes a second call harmless: it appends no
        // duplicates.
        if (RowOfDevType(t)) continue;
        ADDED_DEVICE d;
        d.iVendorId = 0x7fff;
        // The type doubles as the product id, so each added row has its own id pair for Open to
        // hand to CreateOptList.
        d.iProductId = t;
        d.model = "xml-" + std::to_string(t);
        d.iDevType = t;
        d.source.iSupport = 1;
        d.source.bHasList = true;
        if (t == QOR_DEVTYPE_XML_LAST) {
            d.source.names = {"Flatbed"};
            d.source.iDefault = 0;
        } else {
            d.source.names = {"Adf-front", "Adf-back", "Adf-duplex"};
            d.source.iDefault = 3;
            d.background.iSupport = 1;
            d.background.bHasList = true;
            d.background.names = {"White", "Black"};
            d.background.iDefault = 1;
            d.iPrepickSupport = 1;
        }
        AppendAddedDevice(d);
    }
}

// Entries without a name are skipped before strcmp, which must not get a null pointer. An unknown
// name gives -1, so callers test the index before using it.
inline int OptionIndex(const char* name) {
    for (int n = 0; n < OPTION_TOTAL_NUM; ++n) {
        if (g_OptList[n].name && std::strcmp(g_OptList[n].name, name) == 0) return n;
    }
    return -1;
}

// The walk ends at the null pointer that closes a SANE string list. Options with another
// constraint type return an empty vector, because the union member must not be read for them.
inline std::vector<std::string> ListOf(int n) {
    std::vector<std::string> names;
    if (g_OptList[n].constraint_type != SANE_CONSTRAINT_STRING_LIST) return names;
    for (const SANE_String_Const* p = g_OptList[n].constraint.string_list; *p; ++p)
        names.emplace_back(*p);
    return names;
}

inline bool IsInactive(int n) { return (g_OptList[n].cap & SANE_CAP_INACTIVE) != 0; }

class OptionsTest : public ::testing::Test {
protected:
    // The option state is global, so it is reset both before and after each test to keep one
    // test's selections out of the next.
    void SetUp() override { ResetOptionStateForTesting(); }
    void TearDown() override {
        RemoveAddedDevices();
        ResetOptionStateForTesting();
    }

    // The XML types are added only when the first lookup fails, so tests of built-in types run
    // with the table unchanged.
    SANE_Status Open(int devType) {
        const DEVICE_OPTION_CONTROL* row = RowOfDevType(devType);
        if (row == nullptr) {
            AddXmlDeviceTypes();
            row = RowOfDevType(devType);
        }
        if (row == nullptr) return SANE_STATUS_UNSUPPORTED;
        return CreateOptList(row->iVendorId, row->iProductId);
    }

    SANE_Status SetText(const char* name, const char* text, SANE_Int* info = nullptr) {
        int n = OptionIndex(name);
        if (n < 0) return SANE_STATUS_UNSUPPORTED;
        // SANE string options work on a buffer of the option's declared size, so the buffer takes
        // the larger of that size and the text with its terminator.
        std::vector<char> buffer(std::max<size_t>(g_OptList[n].size, std::strlen(text) + 1));
        std::memcpy(buffer.data(), text, std::strlen(text) + 1);
        return SetControlOption(n, buffer.data(), info);
    }
    SANE_Status SetWord(const char* name, SANE_Word value, SANE_Int* info = nullptr) {
        int n = OptionIndex(name);
        if (n < 0) return SANE_STATUS_UNSUPPORTED;
        return SetControlOption(n, &value, info);
    }
    std::string Text(const char* name) {
        int n = OptionIndex(name);
        std::vector<char> buffer(256, '\0');
        // The marker text makes a failed read show up in the caller's string comparison.
        if (n < 0 || GetControlOption(n, buffer.data()) != SANE_STATUS_GOOD) return "<error>";
        return buffer.data();
    }
    SANE_Word Word(int n) {
        SANE_Word value = 0;
        EXPECT_EQ(GetControlOption(n, &value), SANE_STATUS_GOOD) << "option " << n;
        return value;
    }
};
