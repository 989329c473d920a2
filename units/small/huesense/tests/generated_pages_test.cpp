// The colour judgement on synthetic pages whose truth is known: black text on
// white paper is black and white, a page with a photo is colour.
#include "hue_sense.h"

#include <gtest/gtest.h>

#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

int Judge(const testkit::PageSpec& spec) {
    const testkit::Page page = testkit::GeneratePage(spec);
    std::vector<uint8_t> bytes = testkit::PageBytes(page);
    I3ipImageInfo info{};
    info.size = 40;
    info.bitsPerPixel = 24;
    info.resolution = static_cast<uint16_t>(spec.dpi);
    info.width = page.image.cols;
    info.height = page.image.rows;
    info.bytesPerLine = page.image.cols * 3;
    info.dataSize = static_cast<uint32_t>(bytes.size());
    info.data = bytes.data();
    int code = 0;
    EXPECT_EQ(huesense::HueSense(&info, &code), 0);
    return code;
}

class GeneratedPages : public ::testing::TestWithParam<int> {};

TEST_P(GeneratedPages, TextIsBlackAndWhitePhotoIsColour) {
    testkit::PageSpec spec;
    spec.dpi = GetParam();
    spec.background_color = {20, 20, 20};
    spec.content = testkit::Content::Text;
    EXPECT_EQ(Judge(spec), 4) << "black text on white paper";
    spec.content = testkit::Content::Mixed;
    EXPECT_EQ(Judge(spec), 2) << "text with a photo block";
    spec.content = testkit::Content::Blank;
    spec.noise_sigma = 4;
    EXPECT_EQ(Judge(spec), 4) << "blank paper with sensor noise";
}

INSTANTIATE_TEST_SUITE_P(Resolutions, GeneratedPages, ::testing::Values(200, 300, 600));

}  // namespace
