// BMP files of the alternate cropper: the writer and reader, and the dumps
// of the detection steps with their points, lines and corners drawn in
// colour into a 24-bit copy. The dumps write unconditionally: callers check
// the log level.
#pragma once

#include <string>

#include "edge_points.h"
#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// Writes the image (1, 8 or 24 bits) as a bottom-up BMP, replacing a regular
// file of that name (never following a link). 1 written, 0 failed.
int BmpWrite(const _HX5IMG* image, const std::string& path);

// Reads an uncompressed 1-, 8- or 24-bit BMP into a new malloc'ed buffer
// owned by the record. 1 read, 0 failed (nothing left allocated).
int BmpRead(_HX5IMG* image, const std::string& path);

// Dumps into the log folder under `name`; 1, or 0 when nothing was written.
int LogImage(const _HX5IMG* image, const char* name);
int LogImageEdge(const _HX5IMG* image, const PointList* list1, const PointList* list2, const PointList* list3,
                 const PointList* list4, const char* name);
int LogImageLine(const _HX5IMG* image, const _STRTLINE* lines, int count, const char* name);
// Corners in the Y-up frame; the file is "<folder><counter %03d><name>".
int LogImagePoint(const _HX5IMG* image, const tagPOINT* corners, const char* name);
int LogImageMultiPoint(const _HX5IMG* image, const _HX5MULTIDOCPOS* documents, const char* name, int negateY);

}  // namespace vdl
