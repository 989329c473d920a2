// Fixtures shared by the reader tests: a private temporary folder and a
// capture of the log lines.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices_log.h"

// Owns one folder for the life of the object. Copying is disabled because two owners would both
// delete it.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable, terminated copy
        // of the pattern.
        std::string pattern = (std::filesystem::temp_directory_path() / "dravo-devices-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) m_path = buffer.data();
    }
    ~TempDir() {
        std::error_code ignored;
        // An empty path means that no folder was made. The error code overload keeps a failed
        // removal from throwing out of the destructor.
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Write(const std::string& name, const std::string& text) const {
        std::string path = m_path + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Collects the log lines written while it lives.
class LogCapture {
public:
    // Lines are static, so a nested capture empties and shares the list of the outer one.
    LogCapture() : m_previous(SetDevicesLogSink(&Sink)) { Lines().clear(); }
    ~LogCapture() { SetDevicesLogSink(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return Lines(); }
    bool Contains(const std::string& text) const {
        return std::any_of(Lines().begin(), Lines().end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

private:
    // The sink is a plain function without an object, hence static storage.
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Sink(int, const char*, const char* msg) { Lines().emplace_back(msg); }

    DevicesLogSink m_previous;
};
