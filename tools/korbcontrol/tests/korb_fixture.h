// Shared fixture of the settings library's tests: the library's static core
// over the in-memory stand-in of libwendlwatch, a temporary folder for the
// files it reads, and recorded sleeps.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "active_device.h"
#include "korbcontrol_exports.h"
#include "wendl_binding.h"
#include "wendl_double.h"

namespace korb::testing {

class KorbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLibraryStateForTesting();
        library_ = dlopen(WENDL_DOUBLE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto state = reinterpret_cast<WendlDouble* (*)()>(dlsym(library_, "wendl_double_state"));
        ASSERT_NE(state, nullptr);
        double_ = state();
        double_->Reset();
        SetWendlLibraryPathForTesting(WENDL_DOUBLE_LIBRARY);
        Sleeps().clear();
        SetSleepForTesting([](unsigned us) { Sleeps().push_back(us); });
        char pattern[] = "/tmp/korbcontrol-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        SetFilesForTesting({dir_ + "/devicetable.xml", dir_ + "/tvpsettings.xml"});
    }

    void TearDown() override {
        ResetLibraryStateForTesting();
        if (library_) dlclose(library_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Makes the device active through initlibrary; the call log starts empty.
    bool Activate(const std::string& device, WENDLWC_MULTI_MODEL_INFO record = {0, 0, 0}) {
        double_->multiModel = record;
        const bool ok = initlibrary(device.c_str(), 0) == 1;
        double_->calls.clear();
        return ok;
    }

    void WriteFile(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }

    static std::vector<unsigned>& Sleeps() {
        static std::vector<unsigned> sleeps;
        return sleeps;
    }

    WendlDouble& dev() { return *double_; }
    std::vector<std::string>& calls() { return double_->calls; }

    std::string dir_;

private:
    void* library_ = nullptr;
    WendlDouble* double_ = nullptr;
};

}  // namespace korb::testing
