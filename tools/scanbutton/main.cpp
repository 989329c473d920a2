// dravoscanbutton: holds idle scanners, watches their buttons and starts the
// configured scanning application. No arguments; always exits 0.
#include "daemon.h"

int main() { return RunScanButtonDaemon(); }
