// Fuzz target: any bytes as optdefault.xml, applied to one model through
// descriptors of every kind the defaults meet.
#include <sane/sane.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devices_log.h"
#include "optdefault.h"
#include "parse_xml_file.h"

namespace {

void Discard(int, const char*, const char*) {}

const SANE_String_Const kList[] = {"Gray", "Color", nullptr};
const SANE_Range kRange = {0, 1000, 1};
// In a SANE word list the first word is the count: one allowed value, 5.
const SANE_Word kWords[] = {1, 5};

// A different descriptor kind for each option index.
const SANE_Option_Descriptor* Descriptor(int index) {
    // Static storage starts zeroed, so the fields not set below, such as the bool's constraint,
    // stay at none, and the returned pointers stay valid.
    static SANE_Option_Descriptor kinds[5];
    static const bool built = [] {
        for (SANE_Option_Descriptor& d : kinds) {
            d.name = "fuzz";
            d.size = sizeof(SANE_Word);
        }
        kinds[0].type = SANE_TYPE_STRING;
        kinds[0].size = 8;
        kinds[0].constraint_type = SANE_CONSTRAINT_STRING_LIST;
        kinds[0].constraint.string_list = kList;
        kinds[1].type = SANE_TYPE_INT;
        kinds[1].constraint_type = SANE_CONSTRAINT_RANGE;
        kinds[1].constraint.range = &kRange;
        kinds[2].type = SANE_TYPE_FIXED;
        kinds[2].constraint_type = SANE_CONSTRAINT_RANGE;
        kinds[2].constraint.range = &kRange;
        kinds[3].type = SANE_TYPE_BOOL;
        kinds[4].type = SANE_TYPE_INT;
        kinds[4].constraint_type = SANE_CONSTRAINT_WORD_LIST;
        kinds[4].constraint.word_list = kWords;
        return true;
    }();
    (void)built;
    // The remainder picks the kind: option 48 gets entry 3, the bool, and option 4 gets entry 4,
    // the word list. The caller has already ruled out negative indexes.
    return &kinds[index % 5];
}

SANE_Status Setter(int, void* value, SANE_Int*) {
    // The volatile read really touches the value, so a sanitizer can report a bad pointer.
    volatile char first = *static_cast<const char*>(value);
    (void)first;
    return SANE_STATUS_GOOD;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool quiet = (SetDevicesLogSink(&Discard), true);
    (void)quiet;
    ParseXMLFile reader("fuzz-optdefault.xml");
    if (reader.InitXMLMemory(reinterpret_cast<const char*>(data), size) == 0) return 0;
    reader.CollectOptionsFromDocument("qx-8714");
    for (const XML_OPTION_VALUE& option : reader.GetOptionValues()) {
        // The terminator must lie inside the array before the text is used as a C string below.
        // The trap ends the process, which makes the fuzzer keep the input.
        if (std::memchr(option.szName, '\0', sizeof option.szName) == nullptr) __builtin_trap();
        if (std::memchr(option.szValue, '\0', sizeof option.szValue) == nullptr) __builtin_trap();
        int index = FindOptDefaultOptionIndex(option.szName);
        // An unknown name gives -1 and is passed over.
        if (index >= 0) SetOptDefaultValue(Descriptor(index), option.szValue, index, &Setter);
    }
    return 0;
}
