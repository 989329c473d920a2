// Painting the page margins with the edge-filler colour.
#include "qx_page_steps.h"

#include "dravo_log.h"
#include "wire/qx_result_codes.h"

#include <cstdlib>
#include <cstring>

// Builds the painted page in a new block and swaps it in at the end. Returns 0 when done or when
// nothing is to be done, -1 when memory runs out and -2 for bad arguments; FillEdges turns these
// into controller codes.
int EdgeFiller(char** image, QX_IMAGEDATA_PARAMETERS param, EDGEFILLERINFO margins, int white) {
    static const char* const kFunc = "QorDevCtlQxzavrin::EdgeFiller";
    if (!image || !*image) {
        WriteLog(LOG_ERROR, kFunc, "*pbyImgData == NULL");
        return -2;
    }
    if (param.iPixelsPerLine <= 0 || param.iLines < 0 || param.iBytesPerLine < 0 || margins.iTop < 0 ||
        margins.iBottom < 0 || margins.iLeft < 0 || margins.iRight < 0) {
        WriteLog(LOG_ERROR, kFunc, "parameter error");
        return -2;
    }
    // Margins that overlap leave the image untouched and still count as success. Margins that
    // exactly meet pass, and the whole page is painted.
    if (static_cast<long>(margins.iLeft) + margins.iRight > param.iPixelsPerLine ||
        static_cast<long>(margins.iTop) + margins.iBottom > param.iLines) {
        WriteLog(LOG_TRACE, kFunc, "end DoEdgeFiller Not Processed");
        return 0;
    }
    const long bpl = param.iBytesPerLine;
    const size_t total = static_cast<size_t>(bpl) * param.iLines;
    // Every row is written whole below.
    char* filled = static_cast<char*>(std::malloc(total ? total : 1));
    if (!filled) {
        WriteLog(LOG_ERROR, kFunc, "pbyDstImage == NULL");
        return -1;
    }
    // Exactly 1 paints with set bits; every other value paints with zeros.
    const int value = white == 1 ? 255 : 0;
    // Pixels become bytes in the ratio of the row: 100 of 2480 pixels in 7440 bytes gives 300.
    // Division rounds down, so on a 1-bit row of 1728 pixels in 216 bytes a margin of 20 gives 2
    // bytes, or 16 pixels.
    const long leftBytes = margins.iLeft * bpl / param.iPixelsPerLine;
    const long rightBytes = margins.iRight * bpl / param.iPixelsPerLine;
    for (long y = 0; y < param.iLines; ++y) {
        char* row = filled + y * bpl;
        if (y < margins.iTop || y >= param.iLines - margins.iBottom) {
            std::memset(row, value, bpl);
            continue;
        }
        // The row is copied first because the two fills overwrite its ends.
        std::memcpy(row, *image + y * bpl, bpl);
        std::memset(row, value, leftBytes);
        std::memset(row + bpl - rightBytes, value, rightBytes);
    }
    // The old block goes once the new one is complete, so an earlier return leaves the caller's
    // image intact. It must come from malloc.
    std::free(*image);
    *image = filled;
    return 0;
}

uint32_t QxPageSteps::DoEdgeFiller(int side, char*** images, IMAGEDATA* page) {
    static const char* const kFunc = "QorDevCtlQxzavrin::DoEdgeFiller";
    if (!page || !images || side < 0 || side > 1 || !images[side]) {
        WriteLog(LOG_ERROR, kFunc, "parameter error");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    return FillEdges(images[side], SideGeometry(page, side));
}

uint32_t QxPageSteps::FillEdges(char** image, const QX_IMAGEDATA_PARAMETERS& geometry) const {
    static const char* const kFunc = "QorDevCtlQxzavrin::DoEdgeFiller";
    EDGEFILLERINFO margins;
    // Rounded down: a setting of 60 at resolution 300 gives 60 * 300 / 1200 = 15 lines.
    margins.iTop = static_cast<int32_t>(m_stepProps.dEdgeFillerTop * m_stepProps.SCAN_RES_Y / 1200);
    margins.iBottom = static_cast<int32_t>(m_stepProps.dEdgeFillerBottom * m_stepProps.SCAN_RES_Y / 1200);
    margins.iLeft = static_cast<int32_t>(m_stepProps.dEdgeFillerLeft * m_stepProps.SCAN_RES_X / 1200);
    margins.iRight = static_cast<int32_t>(m_stepProps.dEdgeFillerRight * m_stepProps.SCAN_RES_X / 1200);
    if (margins.iTop == 0 && margins.iBottom == 0 && margins.iLeft == 0 && margins.iRight == 0) return 0;
    const int result = EdgeFiller(image, geometry, margins, m_stepProps.ucEdgeFillerColor == 0 ? 1 : 0);
    if (result == -2) {
        WriteLog(LOG_ERROR, kFunc, "parameter error");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    if (result == -1) {
        WriteLog(LOG_ERROR, kFunc, "out of memory");
        return QX_ERR_CTL_NO_MEM;
    }
    return 0;
}
