// Binds the network's matrix product to the built libcvbridge, as the unit
// binds it at start-up.
#pragma once

#include <gtest/gtest.h>

#include "cnn_net.h"
#include "loader/dravo_dlopen.h"

namespace cnn {
namespace testing_support {

class SgemmBinding : public ::testing::Environment {
public:
    void SetUp() override {
        library_ = dravo::OpenLibrary(CVBRIDGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, library_) << dlerror();
        gIPPShare_cblas_sgemm = reinterpret_cast<SgemmFunction>(dlsym(library_, "OPCV_cblas_sgemm"));
        ASSERT_NE(nullptr, gIPPShare_cblas_sgemm);
    }
    void TearDown() override {
        gIPPShare_cblas_sgemm = nullptr;
        if (library_) dlclose(library_);
    }

private:
    void* library_ = nullptr;
};

}  // namespace testing_support
}  // namespace cnn
