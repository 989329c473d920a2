// The imprinter of the generic controller: which counter forms the device
// supports (INQUIRY VPD page F0), and, once per batch, the pattern and the
// descriptors built from the imprinter settings. The controller's slots 23
// and 24 call DoImprinterEndorser and SC_SupportEndoCounterType here.
#pragma once

#include "wire/qx_command_set.h"
#include "qx_endo_string.h"
#include "qx_endorser_records.h"

#include <cstdint>
#include <functional>

// Side on which the device reports its imprinter (0 front, 1 back); read by
// the family controllers' page preparation.
extern uint16_t g_wImprinterFlag;

constexpr uint8_t kQxVpdImprinterPage = 0xF0;
constexpr uint8_t kQxVpdImprinterLength = 100;
constexpr int kQxEndoStringMode = 2;

class QxImprinter {
public:
    // What the imprinter needs of its controller and of the process.
    struct Hooks {
        // The controller's slot 24 (a family may replace the generic body).
        std::function<uint32_t(uint16_t&)> supportEndoCounterType;
        // Prepares the imprinter records from the scan properties and hands
        // over the fields the imprinter reads.
        std::function<uint32_t(QxEndorserSettings*)> setEndorserInfo;
        // The counter type the page preparation found, and the batch's
        // send state (2 until the imprinter has been set up, then 0).
        uint16_t* counterType = nullptr;
        int32_t* sendEndorser = nullptr;
    };

    QxImprinter(QxCommandSet* commands, Hooks hooks);
    QxImprinter(const QxImprinter&) = delete;
    QxImprinter& operator=(const QxImprinter&) = delete;

    // Generic body of slot 24. A device whose type has no scanner-table row
    // carries no imprinter: type 0, nothing asked.
    uint32_t SC_SupportEndoCounterType(uint16_t& type);
    // Slot 23: sets the imprinter up once per batch.
    uint32_t DoImprinterEndorser();

    uint32_t SendEndorser();
    uint32_t EndorserCommand();
    // Converts `src` into the device string (mode 2 only).
    uint32_t MakeSendEndoString(const char* src, char (&dst)[kQxEndoStringSize], int mode);

    uint32_t SC_SetEndorser(const QxEndorserDescriptor& descriptor);
    uint32_t SC_SendEndorserPattern(uint16_t qualifier, const QxEndorserPattern& pattern);

    // The settings of the last set-up.
    const QxEndorserSettings& settings() const { return m_settings; }

private:
    bool Caps(QxImprinterCaps* caps) const;
    uint16_t CurrentCounterType() const { return m_hooks.counterType ? *m_hooks.counterType : 0; }

    QxCommandSet* m_commands;
    Hooks m_hooks;
    QxEndorserSettings m_settings;
};
