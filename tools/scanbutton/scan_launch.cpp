#include "scan_launch.h"

int DoScan(char* /*folder*/, const char* /*device*/) { return 0; }
