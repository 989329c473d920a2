// The image descriptor the backend hands to its tone analysis, the image
// units, the deskew-and-crop engine and MergeImage. One definition, shared
// with the image library.
#pragma once

#include "records/i3ip_image_info.h"
