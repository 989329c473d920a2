// Starting the configured scanning application when a button was pressed:
// the first line of dravoscanbutton.conf names it and its arguments, it
// must be one of the programs apptable.xml lists, and it runs in a fresh
// working folder under the image folder with the daemon's short environment.
// Its outcome goes to the launch log.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// Local time of a press.
struct SYSTEM_TIME {
    int iWeekDay;
    int iYear;
    int iMonth;   // 1-12
    int iDay;
    int iHour;
    int iMinute;
    int iSecond;
};

// The clock GetSystemTime reads (a seam for the tests).
using TimeSource = time_t (*)();
extern TimeSource g_timeSource;
SYSTEM_TIME GetSystemTime();

constexpr int kConfLineSize = 4096;
// Argument vector entries, the terminating null included.
constexpr std::size_t kMaxArguments = 1024;

// 0 when a non-empty first line was read into `line` (kConfLineSize bytes),
// -1 when the file cannot be opened, -2 when its first line is empty.
int ReadScanButtonConfFile(const char* path, char* line);

// The words of a command line split at blanks (runs count as one; tabs stay
// in their word); a first word "scanimage" becomes "/usr/bin/scanimage".
// False when the words do not fit the argument vector.
bool SplitCommandLine(const char* line, std::vector<std::string>* words);

enum class ProgramCheck { kAccepted, kNotFound, kNotSupported };
// The program must be an absolute path to an executable that is not a
// folder, and listed in cppAppList.
ProgramCheck CheckProgram(const char* program);

// "<folder>YYYYMMDD_hhmmss".
std::string WorkingFolderName(const char* folder, const SYSTEM_TIME& time);

// 1 when the folder exists or was created (0755), 0 otherwise.
int CreateFolder(const char* path);
// 1 when the folder holds nothing besides "." and "..", cannot be opened, or
// the path is null; else 0.
int DirectoryIsNull(const char* path);
// Below `path`: folders 0755, files 0644; links are left alone.
void ModifyFilePermission(const char* path);

const char* getStrstatus(int status);
// The launch log "<log folder>/ScanbuttonErrlog_<uid>.txt" holds only the
// latest text, without a line end.
void WriteScanbuttonLog(int status);
void WriteToolErrLog(const char* message);
std::string ScanbuttonLogPath();

// Starts the application for a press on `device` with `folder` (ending in
// '/') as the image folder, and returns once it has ended, or at once when
// nothing could be started.
int DoScan(char* folder, const char* device);
