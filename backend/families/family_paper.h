// The families' paper load (slot 19) with the wait for a sheet fed by hand,
// and the scanner's automatic power-off timer (slot 33). The algorithms are
// one; the family classes name them.
#pragma once

#include "wire/qx_command_set.h"

#include <cstdint>
#include <functional>

class QorDevCtlQxzavrin;
class QxUsbPort;

namespace paperfeed {

enum class LoadForm {
    Feeder,             // nothing on the flatbed, else Object Position (load)
    ManualFeed,         // the manual-feed wait, then the load, whatever the source
    FeederManualFeed,   // nothing on the flatbed, else as ManualFeed
};

// Slot 19. `wait` is the family's manual-feed wait: it sets its argument
// when the sheet can be loaded. A load answered CHECK CONDITION becomes the
// device's condition.
uint32_t LoadFamilyPaper(QorDevCtlQxzavrin& ctl, LoadForm form, const char* function,
                         const std::function<uint32_t(bool&)>& wait);

// Waits until the scanner holds a sheet fed by hand: when the scanner asks
// for one, starts manual feeding (`start`) and polls the hardware status
// every `ctl.m_manualFeedPollInterval` until the sheet is there or the
// feeder is empty. No time limit (a person is feeding); a cancel ends it
// with 2, the cancelled status. `loadable` is set when the sheet can be
// loaded; left alone on failure.
uint32_t WaitForManualFeed(QorDevCtlQxzavrin& ctl, const char* function, bool& loadable,
                           const std::function<uint32_t()>& start);

// Scanner Control F1 0C: the scanner starts feeding by hand.
uint32_t StartManualFeed(QorDevCtlQxzavrin& ctl, QxUsbPort& port, const char* function);

// The power-off timer as the scanner takes it: bits 0-6 the time in steps
// of 15 minutes (127 a special setting), bit 7 power-off disabled; and the
// second parameter byte.
struct PowerOffBytes {
    uint8_t timer;
    uint8_t second;
};
// The bytes to send for `minutes` (0xFFFF: disabled) when the scanner now
// reports `current`.
PowerOffBytes ChoosePowerOff(bool disable, uint32_t minutes, uint8_t current);

// The framing of the two diagnostics: the command set's, reached through
// the family object.
using Diagnostic = uint32_t (QxCommandSet::*)(const QxCommandSet::DiagnosticSteps&, const uint8_t*, uint16_t, int,
                                              uint8_t*, uint16_t, int);

// "GET POWOFF TIME ": reads the timer and second bytes.
uint32_t QueryPowerOff(QorDevCtlQxzavrin& ctl, Diagnostic diagnose, const char* function, uint8_t* timer,
                       uint8_t* second);
// "SET POWOFF TIME " with the two bytes.
uint32_t StorePowerOff(QorDevCtlQxzavrin& ctl, Diagnostic diagnose, const char* function, uint8_t timer,
                       uint8_t second);
// Reads the current setting and sends the chosen one; a failed read sends
// nothing.
uint32_t SetPowerOff(const char* function, bool disable, uint32_t minutes,
                     const std::function<uint32_t(uint8_t*, uint8_t*)>& query,
                     const std::function<uint32_t(uint8_t, uint8_t)>& store);

}  // namespace paperfeed
