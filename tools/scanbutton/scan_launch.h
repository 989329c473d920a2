// Starting the configured scanning application when a button was pressed.
#pragma once

// Starts the application of dravoscanbutton.conf in a working folder under
// `folder` and returns once it has ended (at once when nothing was started).
int DoScan(char* folder, const char* device);
