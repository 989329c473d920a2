// The first step every page takes after the device sent it: a raw colour
// page is turned from the device's form (B, G, R, every byte inverted) into
// R, G, B; a JPEG page is decoded.
#pragma once

#include "pagepool/page_buffer_pool.h"
#include "options/frame_records.h"
#include "options/scan_properties.h"

#include <cstddef>
#include <cstdint>

// Exchanges bytes 0 and 2 of every pixel, then inverts every byte, over the
// lines and pixels of `geometry` that the `size` bytes received really hold.
void FixRawColourPage(unsigned char* image, std::size_t size, const QX_IMAGEDATA_PARAMETERS& geometry);

// One side of a page as received: raw pages are fixed in place, JPEG pages
// (JPEG transfer on) decoded into a buffer from `pool` (a new one without)
// that replaces `*image`, with
// `*size` its byte count. The geometry's lines are then cut to what the page
// holds, so no later step reads past it. The frame header is patched with
// the page's real length first when the length was not known in advance
// (automatic page size, or `lengthUnknown`). 0; 0xD004001A when the stream's
// frame header cannot be patched, the stream does not
// decode or decodes to rows of another length; 0xD0000003 when memory runs
// out.
uint32_t PrepareReceivedSide(unsigned char** image, uint32_t* size, QX_IMAGEDATA_PARAMETERS& geometry,
                             const QOR_PROP_INFO& properties, bool lengthUnknown = false,
                             PageBufferPool* pool = nullptr);
