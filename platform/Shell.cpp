// platform/Shell.cpp: the opener service over xdg-open.
#include "platform/Shell.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace kvplat {

namespace {

// Guards gOpener, which StartOpener reads and TestSetShellOpener writes.
std::mutex gOpenerMutex;
std::vector<std::string> gOpener;  // guarded by gOpenerMutex; empty: xdg-open
// Counts only openers whose process was actually created; TestShellOpenerStarts reads it.
std::atomic<uint32_t> gStarts{0};

std::string Lower(std::string_view text) {
    std::string out(text);
    // Each byte passes through unsigned char, so a byte above 0x7F never reaches tolower as a
    // negative value.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The scheme of a web address ("https" of "https://x"), or empty when the text is none.
// A single letter before ":" is a drive, not a scheme.
std::string SchemeOf(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return {};
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // After the first letter, only letters, digits, '+', '-' and '.' may appear, so "a b:c"
        // has no scheme and is treated as a path.
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return Lower(text.substr(0, colon));
}

bool IsProgramFile(const std::string& host, const struct stat& st) {
    // Any execute bit for owner, group or others makes the file a program, whatever its extension.
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return true;
    static const char* const kProgramExtensions[] = {
        "exe", "com", "bat", "cmd", "msi", "scr", "pif", "cpl", "lnk", "url", "hta", "desktop", "sh", "bash",
        "run", "bin", "appimage", "jar", "py", "pl", "rb", "ps1", "vbs", "vbe", "js", "jse", "wsf", "wsh"};
    size_t slash = host.find_last_of('/');
    size_t dot = host.find_last_of('.');
    // A dot counts only in the last component. "/a.b/c" has no extension, and "/x/run.SH" gives
    // "sh" once lowered.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = Lower(std::string_view(host).substr(dot + 1));
    return std::find(std::begin(kProgramExtensions), std::end(kProgramExtensions), ext) !=
           std::end(kProgramExtensions);
}

[[nodiscard]] uint32_t HostPathOfWindowsText(std::string_view text, std::string& host) {
    std::u16string wide;
    // Invalid UTF-8 is refused with kErrNoUnicodeTranslation rather than repaired.
    if (!Utf8ToUtf16(text, wide, InvalidInput::Refuse))
        return kErrNoUnicodeTranslation;
    return ToHostPath(wide, host);
}

// Starts the opener on one argument (a host path or a web address) and lets it run.
bool StartOpener(const std::string& argument) {
    std::vector<std::string> args;
    {
        std::lock_guard<std::mutex> lock(gOpenerMutex);
        // The vector is copied under the lock so the process starts without holding it; a
        // concurrent TestSetShellOpener cannot change this start.
        args = gOpener.empty() ? std::vector<std::string>{"xdg-open"} : gOpener;
    }
    args.push_back(argument);
    const std::string commandLine = JoinCommandLine(args);
    ProcessStart start;
    start.commandLine = commandLine.c_str();
    start.noOutput = true;
    // The process runs with its output discarded. It is closed at once rather than waited for, so
    // the call returns before the opener finishes.
    Process* process = CreateProcess(start);
    if (!process)
        return false;
    ++gStarts;
    CloseProcess(process);  // reaped in the background when it ends
    return true;
}

}  // namespace

bool ShellOpen(std::string_view target) noexcept {
    try {
        std::string scheme = SchemeOf(target);
        if (!scheme.empty()) {
            // Only these four schemes go on; "file:" or any other scheme fails with
            // kErrNoAssociation and starts nothing.
            if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "mailto") {
                SetLastError(kErrNoAssociation);
                return false;
            }
            // A web address goes to the opener exactly as given, with no path conversion.
            return StartOpener(std::string(target));
        }
        std::string host;
        if (uint32_t e = HostPathOfWindowsText(target, host); e != kErrSuccess) {
            SetLastError(e);
            return false;
        }
        struct stat st {};
        // stat follows symbolic links, so the execute-bit test sees the link target's mode, while
        // the extension test sees the name given.
        if (stat(host.c_str(), &st) != 0) {
            SetLastError(kErrFileNotFound);
            return false;
        }
        // Folders skip the program test, since directories normally carry execute bits.
        if (!S_ISDIR(st.st_mode) && IsProgramFile(host, st)) {
            SetLastError(kErrAccessDenied);  // a program is never run from here
            return false;
        }
        return StartOpener(host);
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool ShellRevealItem(std::string_view item) noexcept {
    try {
        std::string host;
        if (uint32_t e = HostPathOfWindowsText(item, host); e != kErrSuccess) {
            SetLastError(e);
            return false;
        }
        // Trailing slashes are dropped so "/home/u/docs/" reveals "/home/u"; a lone "/" is kept.
        while (host.size() > 1 && host.back() == '/')
            host.pop_back();
        size_t slash = host.find_last_of('/');
        // "/x" (slash at 0) and a path with no slash both give "/".
        std::string folder = slash == std::string::npos || slash == 0 ? std::string("/") : host.substr(0, slash);
        struct stat st {};
        // Only the folder is checked; the item itself may be missing.
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(kErrPathNotFound);
            return false;
        }
        return StartOpener(folder);
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

void TestSetShellOpener(const std::vector<std::string>& argv) {
    std::lock_guard<std::mutex> lock(gOpenerMutex);
    gOpener = argv;
}

uint32_t TestShellOpenerStarts() noexcept { return gStarts.load(); }

}  // namespace kvplat
