// optdefault.xml: per-model defaults of a fixed set of options, applied after
// the option list of the opened device has its built-in defaults.
#pragma once

#include <sane/sane.h>

#include <cstddef>

#include "parse_xml_file.h"

// An option whose default optdefault.xml may set: its name and option index.
struct OPT_DEFAULT_OPTION {
    const char* pszName;
    int iIndex;
};

constexpr std::size_t QOR_OPT_DEFAULT_OPTION_COUNT = 22;
extern const OPT_DEFAULT_OPTION QOR_OPT_DEFAULT_OPTIONS[QOR_OPT_DEFAULT_OPTION_COUNT];

// The option index for a name (compared without regard to case), or -1.
int FindOptDefaultOptionIndex(const char* name);

// The option model's entry points that the defaults go through.
using GetOptionDescriptorFn = const SANE_Option_Descriptor* (*)(int index);
using SetControlOptionFn = SANE_Status (*)(int index, void* value, SANE_Int* info);

enum class OptDefaultResult {
    Set,      // SetControlOption accepted the value
    Empty,    // no value text
    Skipped,  // the option's kind takes no default from text
    Refused,  // bad text, or SetControlOption did not succeed
};

// Sets one option from its text through setter(index, value, null), by the
// option's descriptor.
OptDefaultResult SetOptDefaultValue(const SANE_Option_Descriptor* descriptor, const char* text,
                                    int index, SetControlOptionFn setter);

// Reads reader's file for model and applies each of its settings in order.
void ApplyOptDefaultsFromXml(ParseXMLFile& reader, const char* model,
                             GetOptionDescriptorFn descriptors, SetControlOptionFn setter);

// The installed optdefault.xml for the opened device (g_tpDevCtlInfo).
void SetOptDefaultValueFromXmlFile(GetOptionDescriptorFn descriptors, SetControlOptionFn setter);
