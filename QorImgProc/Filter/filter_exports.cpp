// The exported filter wrappers: no exception leaves the library.
#include "Filter/filter_exports.h"

#include <new>

#include "Filter/filter_models.h"
#include "Filter/image_filter.h"

int kezt_ImageFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO* out, void*) {
  try {
    return keztfilter::ImageFilter(in, filter, out);
  } catch (const std::bad_alloc&) {
    // Caught before the catch-all, so that exhausted memory keeps its own code.
    return KEZT_C_ERR_OUTOFMEMORY;
  } catch (...) {
    return KEZT_C_ERR_UNEXPECTED_ERROR;
  }
}

// The namespace qualifier is required: an unqualified call would resolve to this function and
// recurse.
int CompScanner(char* model, char** prefixes) { return keztfilter::CompScanner(model, prefixes); }
