// A committed network and its rotated twin, made from an engine folder and
// released with the object.
#pragma once

#include <string>

#include "network_orientation.h"

namespace tiltsense {
namespace testing_support {

struct Engines {
    explicit Engines(const std::string& dir)
        : plain(MOLBCNN_Init(dir.c_str(), "%s/model/model.txt")),
          rotated(MOLBCNN_Init(dir.c_str(), "%s/model/rotate_model.txt")) {}
    ~Engines() {
        MOLBCNN_Release(plain);
        MOLBCNN_Release(rotated);
    }
    Engines(const Engines&) = delete;
    Engines& operator=(const Engines&) = delete;
    CnnEngine* Plain() const { return static_cast<CnnEngine*>(plain); }
    CnnEngine* Rotated() const { return static_cast<CnnEngine*>(rotated); }
    void* plain;
    void* rotated;
};

}  // namespace testing_support
}  // namespace tiltsense
