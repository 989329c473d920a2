// Reports the folder it was loaded from, through the unit support code it
// carries.
#include "module_path.h"

extern "C" __attribute__((visibility("default"))) int ProbeModulePath(char* directory, unsigned long size) {
    return unitsupport::getModulePath("probe", directory, size);
}
