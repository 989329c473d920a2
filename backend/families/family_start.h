// What a family sends before and at the start of each page: the scan
// preparation (slot 26) with the family's initialisation pages and imprinter
// rule, the Scan command by source (slot 20), and the device tone table
// (slot 17). The algorithms are one; each family's class file holds its rows.
#pragma once

#include <cstdint>
#include <functional>

class QorDevCtlQxzavrin;

namespace familystart {

// How a family judges the imprinter request once the device said whether it
// has one.
enum class ImprinterRule {
    None,       // nothing asked of the device
    Gorvane,    // the request must match the installed imprinter's side
    QxZavrin6,  // only a back-side request needs an imprinter
};

enum class ImprinterVerdict { Pass, Call, Refuse };

// `counterType` non-zero: an imprinter is installed, on the side
// `imprinterSide` (0 front, 1 back); `request` is IMPRINTER (0 off, 1 front,
// 2 back).
ImprinterVerdict JudgeImprinter(ImprinterRule rule, uint16_t counterType, uint16_t imprinterSide, uint8_t request);

// One family's scan preparation.
struct FamilyPrepare {
    const char* function;     // the qualified name it logs under
    const char* initFailure;  // logged when the initialisation fails; null: the family has none
    bool lamp;                // the lamp step runs on the first page
    ImprinterRule imprinter;
};

// Slot 26: on the first page of a batch readiness, batch, initialisation,
// lamp and mode pages; on every page the paper check, the imprinter rule and
// the window; on the first page the tone table, after which the settings
// flag is cleared. The first failure is logged and returned; the flag then
// stays set, so the next page repeats the first-page steps.
uint32_t PrepareFamilyScan(QorDevCtlQxzavrin& ctl, const FamilyPrepare& family, const std::function<uint32_t()>& init);

// The initialisation pages: 2F (clear the job's paper counter) then 29
// (every page's parameters back to their defaults), or 29 alone.
enum class InitPages { CounterAndDefaults, DefaultsOnly };
uint32_t SendInitPages(QorDevCtlQxzavrin& ctl, const char* function, InitPages pages);

// The Scan command's side for each SCAN_SOURCE (0 flatbed, 1 front, 2 back,
// 3 duplex): 0 front window, 128 back, 255 both, kNoScan nothing sent.
constexpr int16_t kNoScan = -1;
struct FamilyStart {
    const char* function;
    const int16_t* sides;  // four entries
    bool colourRead;  // the scanner's colour decision is read after the start
};
constexpr int16_t kFeederOnly[4] = {kNoScan, 0, 128, 255};
constexpr int16_t kEverySource[4] = {0, 0, 128, 255};
constexpr int16_t kFrontOnly[4] = {0, 0, kNoScan, kNoScan};

// Slot 20.
uint32_t StartFamilyScan(QorDevCtlQxzavrin& ctl, const FamilyStart& family);

// Slot 17: the identity table in both halves, sent as the device LUT.
uint32_t SendIdentityTables(QorDevCtlQxzavrin& ctl, const char* function);
// Slot 17 of Qxzavrin5 and Brandor3: with the image library loaded the
// identity tables; else the tables the scanner applies itself.
uint32_t SendQxzavrin5Tables(QorDevCtlQxzavrin& ctl, const char* function);
uint32_t SendBrandor3Tables(QorDevCtlQxzavrin& ctl, const char* function);

}  // namespace familystart
