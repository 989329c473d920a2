/*
 * Describes a side's pixels and geometry in the image library's record, and picks the geometry of
 * a side or half out of the page. The record borrows the pixel pointer, and the geometry comes
 * back by reference, so writing through it changes the page.
 */
#include "qx_page_steps.h"

I3ipImageInfo MakeI3ipImageInfo(unsigned char* data, const QX_IMAGEDATA_PARAMETERS& geometry, uint16_t resolution) {
    I3ipImageInfo info{};
    info.size = sizeof(I3ipImageInfo);
    // Depth comes from the row length: 7440 * 8 / 2480 = 24. A width of zero leaves it 0.
    if (geometry.iPixelsPerLine > 0)
        info.bitsPerPixel = static_cast<uint8_t>(geometry.iBytesPerLine * 8 / geometry.iPixelsPerLine);
    info.resolution = resolution;
    info.width = static_cast<uint32_t>(geometry.iPixelsPerLine);
    info.height = static_cast<uint32_t>(geometry.iLines);
    info.bytesPerLine = static_cast<uint32_t>(geometry.iBytesPerLine);
    info.dataSize = info.bytesPerLine * info.height;
    info.data = data;
    return info;
}

QX_IMAGEDATA_PARAMETERS& QxPageSteps::SideGeometry(IMAGEDATA* page, int side) const {
    return side == 0 ? page->FrontParam : page->BackParam;
}

QX_IMAGEDATA_PARAMETERS& QxPageSteps::HalfGeometry(IMAGEDATA* page, int side, bool upperHalf) const {
    return page->SplitParam[SplitIndex(side, upperHalf)];
}

bool QxPageSteps::AutoColor() const { return m_stepProps.ucScanMode == 4; }
