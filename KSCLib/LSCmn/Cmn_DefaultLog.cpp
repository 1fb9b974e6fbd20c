// KSCLib/LSCmn/Cmn_DefaultLog.cpp: the default log, its settings and its files.
#include "KSCLib/LSCmn/Cmn_DefaultLog.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "KSCLib/IPC/IPC_LockGuard.h"
#include "KSCLib/LSCmn/Cmn_Failure.h"
#include "KSCLib/LSCmn/Cmn_FileUtils.h"
#include "KSCLib/LSCmn/Cmn_FolderFinder.h"
#include "KSCLib/LSCmn/Cmn_Time.h"
#include "platform/CrashSignals.h"
#include "platform/Debugger.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/FileInfo.h"
#include "platform/Text.h"

namespace {

// GetPrivateProfileString over a small INI file: the value of key in section, or empty.
std::string ProfileString(const std::string& inPath, const char* inSection, const char* inKey) {
    // Opens the file for reading while still letting other processes read and write it. A missing
    // or unopenable file gives an empty value, the same as a missing key.
    kvplat::FileHandle h = kvplat::CreateFile(kvplat::ToUtf16(inPath), kvplat::kGenericRead,
                                              kvplat::kShareRead | kvplat::kShareWrite, kvplat::kOpenExisting);
    if (h == kvplat::InvalidFileHandle())
        return {};
    std::string text;
    char buffer[4096];
    uint64_t got = 0;
    // Reading stops at end of file (zero bytes read), on a read error, or once at least 1 MiB has
    // arrived. The last block can push the text up to 4095 bytes past 1 MiB.
    while (text.size() < (1u << 20) && kvplat::ReadFile(h, buffer, sizeof buffer, got) && got)
        text.append(buffer, static_cast<size_t>(got));
    kvplat::CloseHandle(h);
    // The trim removes CR as well as spaces and tabs, so lines from CR LF files compare cleanly
    // after the split on LF.
    auto trim = [](std::string s) {
        size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    bool inside = false;
    size_t pos = 0;
    // Using <= lets a last line without a trailing LF still be parsed. When the text ends in LF,
    // the final pass sees an empty line and skips it, and pos then passes the size, which ends the
    // loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        // The section name is everything between '[' and the first ']', compared without case but
        // not trimmed, so "[ Log Files Settings ]" does not match. A header without ']' turns
        // matching off until the next valid header.
        if (line[0] == '[') {
            size_t close = line.find(']');
            inside = close != std::string::npos && Cmn_CompareNoCase(line.substr(1, close - 1).c_str(), inSection) == 0;
            continue;
        }
        size_t eq = line.find('=');
        // Only lines with '=' inside the chosen section count. The key is trimmed and compared
        // without case, and the first matching line wins.
        if (inside && eq != std::string::npos && Cmn_CompareNoCase(trim(line.substr(0, eq)).c_str(), inKey) == 0) {
            std::string value = trim(line.substr(eq + 1));
            // One pair of matching outer quotes is stripped: "\"abc\"" gives abc, while "'abc\""
            // is kept as it is.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value.substr(0, 63);
        }
    }
    return {};
}

// A missing or empty value gives inDefault. Any other text goes through strtol, so "12abc" gives
// 12 and "abc" gives 0, not the default. The long result is then clamped to the int range.
int ProfileInt(const std::string& inPath, const char* inKey, int inDefault) {
    const std::string v = ProfileString(inPath, "Log Files Settings", inKey);
    if (v.empty())
        return inDefault;
    const long n = std::strtol(v.c_str(), nullptr, 10);  // text without digits: 0
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
}

// The settings and the log folder are read once per process and cached; TestReset clears the known
// flag so they are read again.
std::mutex gSettingsMutex;
bool gSettingsKnown = false;     // guarded by gSettingsMutex
LogSettings gSettings;           // guarded by gSettingsMutex
std::string gLogFolder;          // guarded by gSettingsMutex

// The first call asks the folder finder for the logs folder and reads the INI file there, all
// under gSettingsMutex. Every call then copies the cached values out, so callers work on copies.
void SettingsAndFolder(LogSettings& outSettings, std::string& outFolder) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    if (!gSettingsKnown) {
        Cmn_String folder;
        GetFolderFinder().GetFolder(folder, Cmn_FolderFinder::EFolder_Logs, true);
        gLogFolder = folder.c_str();
        gSettings = LogSettings::Read(gLogFolder);
        gSettingsKnown = true;
    }
    outSettings = gSettings;
    outFolder = gLogFolder;
}

// Counts constructions; fetch_add returns the previous count, so any construction after the first
// one reports.
std::atomic<int> gConstructions{0};

}  // namespace

// The INI path is the folder joined directly to the file name, so inLogFolder must end with a
// separator.
LogSettings LogSettings::Read(const std::string& inLogFolder) {
    const std::string ini = inLogFolder + "Log Settings.ini";
    LogSettings s;
    s.mRunNumber = ProfileInt(ini, "Current_Run_Number", 1);
    s.mMaxFileSizeKB = ProfileInt(ini, "Max_Log_File_Size_KB", 1024);
    // The size has a lower bound only: 50 becomes 100 KB, and large values are kept. The run
    // number is not clamped.
    if (s.mMaxFileSizeKB < 100)
        s.mMaxFileSizeKB = 100;
    s.mMaxSubRunCount = ProfileInt(ini, "Max_Sub_Run_Count", 20);
    if (s.mMaxSubRunCount < 1)
        s.mMaxSubRunCount = 1;
    if (s.mMaxSubRunCount > kMaxSubRuns)
        s.mMaxSubRunCount = kMaxSubRuns;
    return s;
}

// Takes ownership of inHandle, which the destructor closes. The light mutex lives on the heap
// through unique_ptr.
LogFile::LogFile(kvplat::FileHandle inHandle, std::string inPath, uint64_t inLimit, uint64_t inRewind)
    : mHandle(inHandle), mPath(std::move(inPath)), mLimit(inLimit), mRewind(inRewind),
      mMutex(std::make_unique<IPC_LightMutex>()) {}

LogFile::~LogFile() {
    if (mHandle != kvplat::InvalidFileHandle())
        kvplat::CloseHandle(mHandle);
}

// A failed write throws std::ios_base::failure carrying the system error text. Otherwise it
// returns the byte count the platform reports as written.
uint64_t LogFile::Write(const char* inData, size_t inSize) {
    uint64_t written = 0;
    if (!kvplat::WriteFile(mHandle, inData, inSize, written))
        throw std::ios_base::failure(Win32ErrorText(kvplat::GetLastError()).c_str());
    return written;
}

// The whole block is written under the file's light mutex, so blocks from different threads do not
// interleave. A file whose handle is invalid ignores the text.
void LogFile::WriteText(const char* inText) {
    IPC_LightGuard guard(*mMutex);
    if (mHandle == kvplat::InvalidFileHandle())
        return;
    // The limit is checked only before a block, so one block may run past it, and the rewind
    // happens on the next block. With 1024 KB the limit is 1048576 and the rewind is 524288, so
    // writing resumes at offset 524288. The count is reset to that offset plus the banner length.
    // Nothing here shortens the file; older bytes past the new position stay until they are
    // overwritten.
    if (mBytesWritten > mLimit) {
        static const char kRewinding[] = "\r\n***** REWINDING! *****\r\n";
        static const char kTruncated[] =
            "\r\n\r\n************************\r\n*  LOG FILE TRUNCATED  *\r\n************************\r\n\r\n";
        Write(kRewinding, sizeof kRewinding - 1);
        // A rewind size at or above the limit restarts writing at offset 0.
        const uint64_t pos = mRewind < mLimit ? mLimit - mRewind : 0;
        int64_t at = 0;
        kvplat::SetFilePointer(mHandle, static_cast<int64_t>(pos), kvplat::kFileBegin, at);
        mBytesWritten = pos + Write(kTruncated, sizeof kTruncated - 1);
    }
    const char* p = inText;
    // Each LF becomes CR LF, and empty pieces are not written. For example, "a\nb" is written as
    // "a", "\r\n", "b". Every piece adds to mBytesWritten, which the next limit check uses.
    for (;;) {
        const char* lf = std::strchr(p, '\n');
        const size_t n = lf ? static_cast<size_t>(lf - p) : std::strlen(p);
        if (n)
            mBytesWritten += Write(p, n);
        if (!lf)
            break;
        mBytesWritten += Write("\r\n", 2);
        p = lf + 1;
    }
}

// Takes the file-end offset as the new byte count. If the seek fails, the count stays as it was.
void LogFile::ResyncToEnd() {
    IPC_LightGuard guard(*mMutex);
    int64_t at = 0;
    if (mHandle != kvplat::InvalidFileHandle() && kvplat::SetFilePointer(mHandle, 0, kvplat::kFileEnd, at))
        mBytesWritten = static_cast<uint64_t>(at);
}

void LogFile::Flush() {
    IPC_LightGuard guard(*mMutex);
    if (mHandle != kvplat::InvalidFileHandle() && !kvplat::FlushFileBuffers(mHandle))
        throw std::ios_base::failure(Win32ErrorText(kvplat::GetLastError()).c_str());
}

// A second construction reports a Verify failure but still completes.
Cmn_DefaultLog::Cmn_DefaultLog() {
    if (gConstructions.fetch_add(1) > 0)
        VERIFY_FAILED("!\"Double construction of Cmn_DefaultLog!\"");
}

Cmn_DefaultLog::~Cmn_DefaultLog() = default;

Cmn_DefaultLog& Cmn_DefaultLog::Instance() {
    // Never destroyed: reports may still come from other static destructors at exit.
    static Cmn_DefaultLog* sLog = new Cmn_DefaultLog;
    return *sLog;
}

// The recursive mutex lets a report raised on the same thread while the file is being chosen
// re-enter here. The mCreating check then returns null instead of recursing. Once creation has
// failed, every later call returns null without trying again.
LogFile* Cmn_DefaultLog::GetLogFile() {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mFile || mFileFailed || mCreating)
        return mFile.get();
    // This guard clears mCreating on every return path, including one taken by an exception.
    struct Creating {
        bool& flag;
        explicit Creating(bool& f) : flag(f) { flag = true; }
        ~Creating() { flag = false; }
    } creating(mCreating);
    LogSettings settings;
    std::string folder;
    SettingsAndFolder(settings, folder);
    const std::string app = GetFolderFinder().GetApplicationName().c_str();
    // The limit is the size in KB times 1024. The rewind is half the KB count (rounded down) times
    // 1024, so 1025 KB rewinds by 512 KB.
    const uint64_t limit = static_cast<uint64_t>(settings.mMaxFileSizeKB) * 1024;
    const uint64_t rewind = static_cast<uint64_t>(settings.mMaxFileSizeKB >> 1) * 1024;

    // Create-always empties any existing file of that name. On success, the platform's crash-log
    // path is set to the file's host path.
    auto open = [&](const std::string& name) -> bool {
        kvplat::FileHandle h = kvplat::CreateFile(kvplat::ToUtf16(name), kvplat::kGenericWrite,
                                                  kvplat::kShareRead | kvplat::kShareWrite, kvplat::kCreateAlways);
        if (h == kvplat::InvalidFileHandle())
            return false;
        mFile = std::make_unique<LogFile>(h, name, limit, rewind);
        std::string host;
        if (kvplat::ToHostPath(kvplat::ToUtf16(name), host) == 0) {
            // Relative names are taken against the current folder now, as the handle was.
            if (!host.empty() && host[0] != '/')
                host = std::filesystem::absolute(host).string();
            kvplat::SetCrashLogFile(host);
        }
        return true;
    };
    // The search is bounded: a folder where no name can be opened ends it, and the log
    // then writes to the debugger and the console only.
    const int lastCandidate = settings.mMaxSubRunCount * 2 + 10;
    std::string oldest;
    int64_t oldestTime = 0;
    for (int i = 1; i <= lastCandidate; ++i) {
        char name[1200];
        // Folder "L\", run 3, app "App" and i 7 give "L\Run #3 App - 07.log". From i 100 on, the
        // number has three digits.
        std::snprintf(name, sizeof name, "%sRun #%d %s - %02d%s", folder.c_str(), settings.mRunNumber, app.c_str(), i,
                      ".log");
        kvplat::FileInformation info;
        const uint32_t e = kvplat::GetFileInformation(kvplat::ToUtf16(name), info);
        // A name that GetFileInformation cannot find is created at once. A name that exists and is
        // not a folder becomes the recycling candidate if it is older than the current one; on
        // equal times the earlier name stays.
        if (e != 0) {
            if (open(name))
                return mFile.get();
        } else if (!info.isFolder && (oldest.empty() || info.lastWriteTime < oldestTime)) {
            oldest = name;
            oldestTime = info.lastWriteTime;
        }
        // From the sub-run count on, each step deletes the oldest name seen since the last clear
        // and reopens it. For example, with 20 sub-runs and files 01 to 20 present, the oldest of
        // those is reused at i 20. If the delete or open fails, the candidate is forgotten and the
        // search goes on with later names.
        if (i >= settings.mMaxSubRunCount) {
            bool removed = false;
            if (!oldest.empty() && kvplat::Remove(kvplat::ToUtf16(oldest), removed) && open(oldest))
                return mFile.get();
            oldest.clear();
        }
    }
    // After every name fails, file output stays off until TestReset.
    mFileFailed = true;
    return nullptr;
}

void Cmn_DefaultLog::WriteLine(const char* inFormat, va_list inArgs) {
    char line[8192];
    int prefix = 0;
    // The prefix is seconds and milliseconds of the counter: 12345 ms gives "12.345 ".
    if (mTimestamp) {
        const uint64_t ms = GetMilliseconds();
        prefix = std::snprintf(line, sizeof line, "%lld.%03lld ", static_cast<long long>(ms / 1000),
                               static_cast<long long>(ms % 1000));
    }
    const int n = std::vsnprintf(line + prefix, sizeof line - static_cast<size_t>(prefix), inFormat, inArgs);
    // When the text does not fit, the tail from offset 8126 is overwritten by the truncation note,
    // which fits in the last 66 bytes. A formatting error leaves only the prefix.
    if (n >= static_cast<int>(sizeof line) - prefix)
        std::snprintf(line + 8126, sizeof line - 8126, "%s",
                      "...\n(The previous line was truncated because it was too long!)\n");
    else if (n < 0)
        line[prefix] = 0;
    if (mEcho)
        kvplat::OutputDebugString(line);
    // A null file just skips file output. A write error is printed to stderr, and the line is lost
    // from the file.
    if (mToFile) {
        try {
            if (LogFile* f = GetLogFile())
                f->WriteText(line);
        } catch (const std::ios_base::failure& e) {
            std::fprintf(stderr, "Log write error %s\n", e.what());
        }
    }
    // A failed console write is tried once more; the result of the second attempt is ignored.
    if (mEcho && !kvplat::WriteConsole(line))
        kvplat::WriteConsole(line);
}

// GetLogFile also creates the file here if no line has created it yet.
void Cmn_DefaultLog::Flush() {
    if (!mToFile)
        return;
    try {
        if (LogFile* f = GetLogFile())
            f->Flush();
    } catch (const std::ios_base::failure& e) {
        std::fprintf(stderr, "Log flush error %s\n", e.what());
    }
}

// Takes mMutex before gSettingsMutex, the same order GetLogFile uses through SettingsAndFolder.
// Neither mCreating nor the construction count is reset.
void Cmn_DefaultLog::TestReset() {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    kvplat::SetCrashLogFile("");
    mFile.reset();
    mFileFailed = false;
    std::lock_guard<std::mutex> settingsLock(gSettingsMutex);
    gSettingsKnown = false;
}

void LogPrintf(const char* inFormat, ...) {
    va_list args;
    va_start(args, inFormat);
    Cmn_DefaultLog::Instance().WriteLine(inFormat, args);
    va_end(args);
}
