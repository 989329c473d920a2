/*
 * Finds the configuration file and reads USB ids from it, leaving the search and the parsing to
 * dravoconf and adding the log messages. OpenConfigFileLogged tries the candidates in order and
 * takes the first that opens; SaveConfigFile collects the ids from that file. ReadConfigFile and
 * GetUsbID give callers the same parsing one line at a time.
 */
#include "dravo_conf.h"

#include "dravo_log.h"
#include "dravoconf/dravo_conf_file.h"

#include <cstdlib>

namespace {

const char* TryMessage(dravoconf::Place place) {
    switch (place) {
        case dravoconf::Place::kConfigDirVariable: return "try to open:%s";
        case dravoconf::Place::kWorkingDirVariable: return "try to open current directory's configuration file %s";
        // Leaves the switch for the general message below, which also serves a value outside the
        // enumeration.
        case dravoconf::Place::kFixed: break;
    }
    return "try to open %s";
}

// Something other than a readable file in a place searched: the search goes
// on to the next place.
void LogRefused(const char* path, const char* reason) {
    WriteLogF(LOG_ERROR, "OpenConfigFile", "%s ignored: %s", path, reason);
}

FILE* OpenConfigFileLogged() {
    static const char kFunction[] = "OpenConfigFile";
    const std::vector<dravoconf::Candidate> candidates = dravoconf::ConfigFileCandidates();
    bool configDir = false;
    bool workingDir = false;
    for (const dravoconf::Candidate& c : candidates) {
        configDir = configDir || c.place == dravoconf::Place::kConfigDirVariable;
        workingDir = workingDir || c.place == dravoconf::Place::kWorkingDirVariable;
    }
    // A variable that contributed no candidate is reported as NULL before the search begins.
    if (!configDir) WriteLog(LOG_DEBUG, kFunction, "VANDRLEL_CONFIG_DIR is NULL");
    if (!workingDir) WriteLog(LOG_DEBUG, kFunction, "CURRENT_FILE_ENV is NULL");
    for (const dravoconf::Candidate& c : candidates) {
        // The format comes from TryMessage; each of its texts must hold exactly one %s, for the
        // path.
        WriteLogF(LOG_DEBUG, kFunction, TryMessage(c.place), c.path.c_str());
        // The caller owns the open file and has to close it.
        if (FILE* f = dravoconf::OpenCandidate(c.path, LogRefused)) return f;
    }
    WriteLog(LOG_ERROR, kFunction, "open configure file failed");
    return nullptr;
}

void LogBadUsbLine(dravoconf::UsbIdResult result) {
    WriteLog(LOG_ERROR, "GetUsbID",
             result == dravoconf::UsbIdResult::kBadVendor ? "get Vendor id failed" : "get Product id failed");
}

void LogEndOfFile(FILE* file) {
    // A null line means either the end of the file or a read error; only the stream's error flag
    // tells them apart.
    if (std::ferror(file)) {
        WriteLog(LOG_ERROR, "ReadConfigFile", "read configure file failed");
    } else {
        WriteLog(LOG_DEBUG, "ReadConfigFile", "read configure file EOF");
    }
}

}  // namespace

std::vector<std::string> ConfigFileCandidates() {
    std::vector<std::string> paths;
    for (const dravoconf::Candidate& c : dravoconf::ConfigFileCandidates()) paths.push_back(c.path);
    return paths;
}

char* ReadConfigFile(int size, FILE* file, char* line, int* kind) {
    int commonKind = dravoconf::kLineOther;
    char* read = dravoconf::ReadConfigLine(size, file, line, &commonKind);
    if (!read) {
        // ferror must not be given a null stream.
        if (file) LogEndOfFile(file);
        return nullptr;
    }
    if (kind) *kind = commonKind == dravoconf::kLineUsb ? CONFIG_LINE_USB : CONFIG_LINE_OTHER;
    return read;
}

bool GetUsbID(std::string* vendor, std::string* product, const char* line) {
    if (!vendor || !product || !line) return false;
    const dravoconf::UsbIdResult result = dravoconf::SplitUsbIds(line, vendor, product);
    if (result != dravoconf::UsbIdResult::kOk) LogBadUsbLine(result);
    return result == dravoconf::UsbIdResult::kOk;
}

// Adds to the list without clearing it, so a second call appends the ids again. Gives 4 for a null
// list or when no file opens, otherwise 0, even if no id was found.
int SaveConfigFile(std::vector<qor_cfg_info>* list) {
    if (!list) return 4;
    FILE* file = OpenConfigFileLogged();
    if (!file) return 4;
    for (const dravoconf::UsbId& id : dravoconf::ReadUsbIds(file, LogBadUsbLine)) {
        list->push_back({id.vendor, id.product});
    }
    // Has to come before fclose, as it still asks the stream for its error flag.
    LogEndOfFile(file);
    std::fclose(file);
    return 0;
}
