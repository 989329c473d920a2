/*
 * Chooses the controller class for a numeric device type, and answers two questions about a class:
 * its name and whether it runs the generic page pipeline. The type is resolved first, and the
 * resulting enum value is what the other two functions take. No state is kept, so calls may come
 * in any order.
 */
#include "devctl_class.h"

namespace {

// Both ends are included.
bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

// The ranges do not overlap, so the order of the tests does not matter; a new id must keep it so.
// Types 0 to 89 and 1000 to 1007 all have a class.
QorDevCtlClass GetDevCtlClassByDevType(int32_t t) {
    using C = QorDevCtlClass;
    if (InRange(t, 0, 24) || t == 33) return C::Qxzavrin;
    if (InRange(t, 25, 27)) return C::SecondBackend;
    if (InRange(t, 28, 32) || t == 1007 || InRange(t, 34, 43) || t == 1001 || InRange(t, 52, 65))
        return C::Qxzavrin5;
    if (t == 44) return C::Brandor3;
    if (t == 45 || t == 46 || t == 1004 || InRange(t, 66, 68)) return C::Gorvane;
    if (t == 49 || t == 1006) return C::TolvekME3;
    if (t == 50) return C::Ostrel;
    if (t == 51 || t == 1005) return C::Nurvio;
    if (t == 47 || t == 48 || t == 69 || t == 75 || t == 1002) return C::TolvekME3Quorvel;
    if (InRange(t, 70, 74) || t == 1003) return C::Fendri;
    if (InRange(t, 76, 83) || t == 1000) return C::QxZavrin6;
    if (t == 84) return C::Brandor4;
    if (InRange(t, 85, 87)) return C::Pellax;
    if (t == 88) return C::PellaxL;
    if (t == 89) return C::PellaxLEH;
    // Reached by negative values and by gaps such as 90 or 1008.
    return C::None;
}

bool RunsGenericPagePipeline(QorDevCtlClass cls) {
    return cls == QorDevCtlClass::Qxzavrin || cls == QorDevCtlClass::Ostrel;
}

const char* GetDevCtlClassName(QorDevCtlClass cls) {
    switch (cls) {
        case QorDevCtlClass::Qxzavrin: return "QorDevCtlQxzavrin";
        case QorDevCtlClass::Qxzavrin5: return "QorDevCtlQxzavrin5";
        case QorDevCtlClass::Brandor3: return "QorDevCtlBrandor3";
        case QorDevCtlClass::Gorvane: return "QorDevCtlGorvane";
        case QorDevCtlClass::TolvekME3: return "QorDevCtlTolvekME3";
        case QorDevCtlClass::Ostrel: return "QorDevCtlOstrel";
        case QorDevCtlClass::Nurvio: return "QorDevCtlNurvio";
        case QorDevCtlClass::TolvekME3Quorvel: return "QorDevCtlTolvekME3Quorvel";
        case QorDevCtlClass::Fendri: return "QorDevCtlFendri";
        case QorDevCtlClass::QxZavrin6: return "QorDevCtlQxZavrin6";
        case QorDevCtlClass::Brandor4: return "QorDevCtlBrandor4";
        case QorDevCtlClass::Pellax: return "QorDevCtlPellax";
        case QorDevCtlClass::PellaxL: return "QorDevCtlPellaxL";
        case QorDevCtlClass::PellaxLEH: return "QorDevCtlPellaxLEH";
        case QorDevCtlClass::None:
        case QorDevCtlClass::SecondBackend: break;
    }
    // None and SecondBackend have no name here and yield an empty string, never null.
    return "";
}
