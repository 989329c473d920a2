/*
 * Sorts models into EEPROM and FLASH ROM command classes by name prefix and device type, and
 * supplies the command names that go with an EEPROM class. A caller passes the model name and the
 * device's info to a class lookup, then hands the EEPROM class to FramesOf. The lookups test their
 * conditions in a fixed order and the first match wins, so the order matters wherever a model fits
 * two classes. The code keeps no state beyond constant tables.
 */
#include "model_classes.h"

#include "device_name_rules.h"

namespace wendlwatch {
namespace {

bool IsNewCommandSetType(const WENDLWC_MULTI_MODEL_INFO& info) { return info.iDevType >= 1000; }

// Every prefix of the two FLASH ROM lists below is here too, so a prefix added there needs its
// entry here if the model takes the W frames. The extra entries, such as "NV-7106", get a FLASH
// ROM class only through their device type.
bool InWList(const char* name) {
    return StartsWithAny(
        name,
        {"qx-3714wu", "qx-3014wu", "qx-3794wu", "qx-3094wu", "qx-3706wu", "qx-3006wu", "qx-3714Qwu", "qx-3014Qwu",
         "qx-3794Qwu", "qx-3094Qwu", "qx-3714QHTwu", "qx-3014QHTwu", "qx-3796QHTwu", "qx-3096QHTwu", "qx-3794QHTwu",
         "qx-3094QHTwu", "qx-3706QHTwu", "qx-3006QHTwu", "qx-3704QHTwu", "qx-3004QHTwu", "qx-3774wu", "qx-8714J",
         "qx-8714RA", "qx-8714OQ", "qx-8714HT", "qx-8794RA", "qx-8794OQ", "qx-8734J", "qx-8734OQ", "qx-8134J",
         "qx-834UI", "qx-824UI", "qx-834HT", "qx-824HT", "qx-8244", "qx-8294", "qx-8544", "qx-8724", "qx-8024",
         "qx-8734", "qx-8034", "qx-8714", "qx-8014", "qx-8796", "qx-8096", "qx-8794", "qx-8094", "qx-8706", "qx-8006",
         "qx-8704", "qx-8004", "qx-8134", "qx-8124", "qx-144M", "qx-8494", "qx-2414", "NV-7704", "NV-7706", "NV-7794",
         "NV06", "NV94", "NV94M", "Vandrell N7644", "Vandrell eO644", "Vandrell NS344", "NV-7106", "qx-8844N",
         "qx-8844", "qx-8344", "qx-8944GO", "Drumvel Yoz", "Drumvel Yoz+", "qx-2764F", "qx-2064F", "qx-2764",
         "qx-2064", "qx-2784", "qx-2084", "qx-2754", "qx-2054", "qx-2564", "qx-2594", "qx-2204", "qx-2244F",
         "qx-2244"});
}

bool InF1List(const char* name) {
    return StartsWithAny(
        name, {"qx-8724", "qx-8714J", "qx-8714RA", "qx-8714OQ", "qx-8714HT", "qx-8794RA", "qx-8794OQ", "qx-8734J",
               "qx-8734OQ", "qx-8134J", "qx-834UI", "qx-824UI", "qx-834HT", "qx-824HT", "qx-8244", "qx-8294",
               "qx-8544", "qx-8024", "qx-8734", "qx-8034", "qx-8494", "qx-2414", "qx-8714", "qx-8014", "qx-8796",
               "qx-8096", "qx-8794", "qx-8094", "qx-8706", "qx-8006", "qx-8704", "qx-8004", "qx-8134", "qx-8124",
               "qx-144M", "qx-8844N", "qx-8844", "qx-8344", "qx-8944GO", "qx-2764F", "qx-2064F", "qx-2764",
               "qx-2064", "qx-2784", "qx-2084", "qx-2754", "qx-2054", "qx-2564", "qx-2594", "qx-2204", "qx-2244F",
               "qx-2244"});
}

// The Q and QHT names need entries of their own: "qx-3714wu" is no prefix of "qx-3714Qwu".
bool InF2List(const char* name) {
    return StartsWithAny(name, {"qx-3714wu", "qx-3014wu", "qx-3794wu", "qx-3094wu", "qx-3706wu", "qx-3006wu",
                                "qx-3714Qwu", "qx-3014Qwu", "qx-3794Qwu", "qx-3094Qwu", "qx-3714QHTwu",
                                "qx-3014QHTwu", "qx-3796QHTwu", "qx-3096QHTwu", "qx-3794QHTwu", "qx-3094QHTwu",
                                "qx-3706QHTwu", "qx-3006QHTwu", "qx-3704QHTwu", "qx-3004QHTwu", "qx-3774wu", "NV06",
                                "NV94", "NV94M"});
}

}  // namespace

// The kH names come first, so "Z1455W" stays kH even with a device type of 1000 or more.
EepromClass EepromClassOf(const char* name, const WENDLWC_MULTI_MODEL_INFO& info) {
    if (StartsWithAny(name, {"Z1455W", "Qx-1554", "Qx-1234"})) return EepromClass::kH;
    if (InWList(name) || IsNewCommandSetType(info) || StartsWith(name, "qx-244L")) return EepromClass::kW;
    return EepromClass::kPlain;
}

// The device type is tested before the F2 list: an "NV94" with iDevType 1000 becomes kF1, and with
// 999 it becomes kF2.
FlashClass FlashClassOf(const char* name, const WENDLWC_MULTI_MODEL_INFO& info) {
    if (InF1List(name) || IsNewCommandSetType(info) || StartsWith(name, "qx-244L")) return FlashClass::kF1;
    if (InF2List(name)) return FlashClass::kF2;
    return FlashClass::kNone;
}

bool IsNoIoModel(const char* name) { return StartsWithAny(name, {"qx-6476", "qx-6494"}); }

const EepromFrames& FramesOf(EepromClass modelClass) {
    // Each name is padded with spaces to exactly 16 characters, since frames are matched on that
    // full width. This class uses one name for both kinds of read.
    static const EepromFrames kH = {"DEBUG,H3T,WRT   ", "DEBUG,H3T,RED   ", "DEBUG,H3T,RED   ", nullptr};
    static const EepromFrames kW = {"DEBUG,E2T,WRT  W", "DEBUG,E2T,RED  W", "DEBUG,E2P,RED  W", "DEBUG,E2P,WRT   "};
    static const EepromFrames kPlain = {"DEBUG,E2T,WRT   ", "DEBUG,E2T,RED   ", "DEBUG,E2P,RED   ", nullptr};
    switch (modelClass) {
        case EepromClass::kH: return kH;
        case EepromClass::kW: return kW;
        case EepromClass::kPlain: break;
    }
    // The plain class is also the answer for a value outside the enumerators.
    return kPlain;
}

}  // namespace wendlwatch
