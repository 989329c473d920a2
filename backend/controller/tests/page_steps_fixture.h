// A page record and the page steps on a property block, for tests of the
// steps: the record is released when the test ends.
#pragma once

#include <gtest/gtest.h>

#include "engine/imagedata.h"
#include "page/qx_page_steps.h"

class PageStepsFixture : public ::testing::Test {
protected:
    ~PageStepsFixture() override { FreeImageData(page); }

    // The front and back buffer pointers of the record, as the steps take them.
    char*** Pair() {
        pair[0] = reinterpret_cast<char**>(&page->FrontImageData);
        pair[1] = reinterpret_cast<char**>(&page->BackImageData);
        return pair;
    }

    QOR_PROP_INFO props{};
    QxPageSteps steps{props};
    IMAGEDATA* page = AllocImageData();
    char** pair[2] = {};
};
