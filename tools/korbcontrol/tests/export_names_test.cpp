// The built libkorbcontrol.so exports exactly the names of its version
// script, and each of them resolves.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "testkit/elf_symbols.h"

namespace {

// The names under "global:" in the version script.
std::set<std::string> ScriptNames(const char* path) {
    std::ifstream script(path);
    std::set<std::string> names;
    std::string line;
    bool global = false;
    // Takes one plain name with its semicolon on a line of its own; a wildcard such as "*;", or a
    // name followed by a comment, is passed over.
    const std::regex name(R"(^\s*([A-Za-z_][A-Za-z0-9_]*);\s*$)");
    while (std::getline(script, line)) {
        if (line.find("global:") != std::string::npos) global = true;
        if (line.find("local:") != std::string::npos) global = false;
        std::smatch match;
        if (global && std::regex_match(line, match, name)) names.insert(match[1]);
    }
    return names;
}

TEST(KorbcontrolExports, ExactlyTheScriptedNamesAreExported) {
    const std::set<std::string> expected = ScriptNames(KORBCONTROL_MAP);
    // A script that cannot be opened yields an empty set, so this floor ends the test before the
    // comparison rests on nothing.
    ASSERT_GE(expected.size(), 19u);
    EXPECT_EQ(testkit::DefinedDynamicSymbols(KORBCONTROL_LIBRARY), expected);
}

TEST(KorbcontrolExports, EveryExportResolves) {
    void* library = dlopen(KORBCONTROL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : ScriptNames(KORBCONTROL_MAP)) EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    // The other half of the check: this name must stay hidden, as dlsym finds only what the
    // library and its dependencies export.
    EXPECT_EQ(dlsym(library, "InitLibrary"), nullptr);
    dlclose(library);
}

}  // namespace
