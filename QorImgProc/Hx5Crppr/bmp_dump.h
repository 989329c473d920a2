// Debug dumps of the Hx5 code: an _HX5IMG written as a Windows bitmap into
// the log folder, "QORBPD_<date>_<time>_<microseconds & 0xFFFF>.bmp".
#pragma once

#include <string>

#include "records/kezt_records.h"

namespace hx5crppr {

// 1 when the file was written; 0 for a missing image, a depth other than 1,
// 8, 24 or 32, or a file that cannot be created. The file is new (a
// numbered name when the stamped one exists), never written through a link,
// and readable by its owner only: it holds a page of the user's document.
int Hx5Bmp(const _HX5IMG* image);

// The same into a new file at `path`: 0 when it exists (a link included) or
// cannot be written.
int WriteHx5Bmp(const _HX5IMG* image, const std::string& path);

// The bytes of that file (headers, 1024-byte palette, rows bottom-up).
std::string Hx5BmpBytes(const _HX5IMG* image);

}  // namespace hx5crppr
