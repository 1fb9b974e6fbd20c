// KSCLib/LSCmn/Cmn_DefaultLog.h: the default log and its numbered log files.
//
// Every line is stamped with the millisecond counter and sent to an attached debugger,
// to the console and to the log file "<Logs>\Run #<run> <app> - <sub-run>.log", which is
// created on the first line that needs it. Sub-run files are recycled (the oldest one is
// deleted and reused once the sub-run count is reached); a file that grows past its size
// limit rewinds to its middle. Settings come from "Log Settings.ini" in the log folder.
// Threads: [any thread]; the creation of the file is guarded by the log's mutex, each
// write to the file by the file's light mutex.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Files.h"

class IPC_LightMutex;

/// LogSettings: the "Log Files Settings" section of "Log Settings.ini".
struct LogSettings {
    int mRunNumber = 1;        // "Current_Run_Number"
    int mMaxFileSizeKB = 1024; // "Max_Log_File_Size_KB", at least 100
    int mMaxSubRunCount = 20;  // "Max_Sub_Run_Count", 1 to kMaxSubRuns
    static constexpr int kMaxSubRuns = 999;
    /// Reads the INI file in inLogFolder (a Windows path ending with '\').
    static LogSettings Read(const std::string& inLogFolder);
};

/// LogFile: one open log file with its size limit and rewind size.
class LogFile {
public:
    LogFile(kvplat::FileHandle inHandle, std::string inPath, uint64_t inLimit, uint64_t inRewind);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    /// Writes one block of text: line feeds as CR LF, rewinding first when the bytes
    /// written exceed the limit.
    void WriteText(const char* inText);
    void Flush();
    /// Moves the write position to the end of the file, after text that another writer
    /// appended (the crash handler's first part).
    void ResyncToEnd();
    const std::string& Path() const { return mPath; }
    uint64_t BytesWritten() const { return mBytesWritten; }

private:
    uint64_t Write(const char* inData, size_t inSize);
    kvplat::FileHandle mHandle;
    std::string mPath;
    uint64_t mLimit, mRewind;
    uint64_t mBytesWritten = 0;
    std::unique_ptr<IPC_LightMutex> mMutex;
};

class Cmn_DefaultLog {
public:
    Cmn_DefaultLog();
    ~Cmn_DefaultLog();
    static Cmn_DefaultLog& Instance();

    void WriteLine(const char* inFormat, va_list inArgs);
    void Flush();
    /// The log file, created on first use; null when no file could be opened (file
    /// output then stops for the rest of the process).
    LogFile* GetLogFile();

    bool mTimestamp = true;
    bool mEcho = true;
    bool mToFile = true;

    /// Test hook: closes the log file and forgets the settings and the log folder, so
    /// that the next line chooses and opens a file again.
    void TestReset();

private:
    std::recursive_mutex mMutex;
    std::unique_ptr<LogFile> mFile;  // guarded by mMutex while created
    bool mFileFailed = false;        // guarded by mMutex
    bool mCreating = false;          // guarded by mMutex: a report raised while the file is
                                     // being chosen goes to the debugger and console only
};

/// LogPrintf: one line to the default log.
void LogPrintf(const char* inFormat, ...) __attribute__((format(printf, 1, 2)));
