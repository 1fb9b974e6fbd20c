// platform/Drives.cpp: the drive map, the known folders and the Windows environment.
#include "platform/Drives.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/WinPath.h"

namespace kvplat {

namespace fs = std::filesystem;

namespace {

// Records error as the thread's last error and returns it, so a failing branch can write return
// Fail(e) and keep both in step.
uint32_t Fail(uint32_t error) {
    SetLastError(error);
    return error;
}

std::u16string U16(std::string_view s) {
    std::u16string out;
    Utf8ToUtf16(s, out);
    return out;
}

// Upper-cases ASCII only: 'a' to 'z' move down by 32, so 'c' (99) becomes 'C' (67). Every other
// code unit, accented letters included, is kept.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

std::u16string UpperText(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out)
        c = Upper(c);
    return out;
}

// True only for a letter followed by a colon, such as "c:" or "D:"; "1:" and "\\srv" fail.
bool IsDriveRootName(std::u16string_view rn) {
    return rn.size() == 2 && rn[1] == u':' &&
           ((rn[0] >= u'a' && rn[0] <= u'z') || (rn[0] >= u'A' && rn[0] <= u'Z'));
}

// Rejects code units below 32 and the characters < > : " | ? *. Separators are not tested, because
// callers split on them first.
bool IsValidElement(std::u16string_view e) {
    for (char16_t c : e) {
        if (c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' ||
            c == u'*')
            return false;
    }
    return true;
}

// Starts with two separators, then a character c, then a separator.
bool HasPrefix(std::u16string_view t, char16_t a, char16_t b, char16_t c) {
    return t.size() >= 4 && (a == 0 ? WinPath::IsSeparator(t[0]) : t[0] == a) &&
           (b == 0 ? WinPath::IsSeparator(t[1]) : t[1] == b) && t[2] == c && WinPath::IsSeparator(t[3]);
}

// Appends the elements of rel to parts, resolving "." and "..", never above the root.
uint32_t PushElements(std::u16string_view rel, std::vector<std::u16string>& parts) {
    size_t i = 0;
    while (i < rel.size()) {
        // Skips a run of separators, so "a\\\b" yields the same elements as "a\b".
        while (i < rel.size() && WinPath::IsSeparator(rel[i]))
            ++i;
        size_t start = i;
        while (i < rel.size() && !WinPath::IsSeparator(rel[i]))
            ++i;
        std::u16string_view e = rel.substr(start, i - start);
        // Empty elements (from a trailing separator) and "." add nothing.
        if (e.empty() || e == u".")
            continue;
        if (e == u"..") {
            // On an empty list ".." is dropped, which keeps the result at the root: "..\..\x"
            // gives just x.
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        // Elements pushed before a bad one stay in parts; ToHostPath returns on the error without
        // using them.
        if (!IsValidElement(e))
            return kErrInvalidName;
        parts.emplace_back(e);
    }
    return 0;
}

std::string HomeFolder() {
    // $HOME wins when set and non-empty, then the password entry of the effective user, then
    // "/tmp".
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    struct passwd pw, *res = nullptr;
    // getpwuid_r stores the entry's strings in buf, so pw_dir points into it and is copied into
    // the returned string before buf goes away.
    char buf[4096];
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir)
        return res->pw_dir;
    return "/tmp";
}

// An override of one variable. removed marks a deletion, which also hides the layer's own value
// and the host value of that name.
struct EnvEntry {
    std::u16string value;
    bool removed = false;
};
std::mutex gEnvMutex;
std::map<std::u16string, EnvEntry> gEnv;  // keyed by upper-case name; guarded by gEnvMutex

std::u16string KnownFolderText(KnownFolder f) {
    // The profile text is built from the login name, so for login name x Temp is
    // C:\Users\x\AppData\Local\Temp. The public and system folders do not use it.
    const std::u16string user = U16(UserName());
    const std::u16string profile = u"C:\\Users\\" + user;
    switch (f) {
    case KnownFolder::Profile: return profile;
    case KnownFolder::RoamingAppData: return profile + u"\\AppData\\Roaming";
    case KnownFolder::LocalAppData: return profile + u"\\AppData\\Local";
    case KnownFolder::Temp: return profile + u"\\AppData\\Local\\Temp";
    case KnownFolder::Desktop: return profile + u"\\Desktop";
    case KnownFolder::Documents: return profile + u"\\Documents";
    case KnownFolder::Pictures: return profile + u"\\Pictures";
    case KnownFolder::Startup:
        return profile + u"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
    case KnownFolder::Public: return u"C:\\Users\\Public";
    case KnownFolder::PublicDesktop: return u"C:\\Users\\Public\\Desktop";
    case KnownFolder::PublicPictures: return u"C:\\Users\\Public\\Pictures";
    case KnownFolder::ProgramData: return u"C:\\ProgramData";
    case KnownFolder::ProgramFiles: return u"C:\\Program Files";
    case KnownFolder::ProgramFilesCommon: return u"C:\\Program Files\\Common Files";
    case KnownFolder::Windows: return u"C:\\Windows";
    case KnownFolder::System: return u"C:\\Windows\\System32";
    }
    // Reached only for a value outside the listed enumerators; it falls back to the profile.
    return profile;
}

// The layer's own Windows variables, by upper-case name.
std::optional<std::u16string> OwnVariable(const std::u16string& upper) {
    // Several names share a folder: TEMP and TMP both give the Temp folder, SYSTEMROOT and WINDIR
    // both C:\Windows.
    static const std::pair<const char16_t*, KnownFolder> folders[] = {
        {u"USERPROFILE", KnownFolder::Profile},     {u"APPDATA", KnownFolder::RoamingAppData},
        {u"LOCALAPPDATA", KnownFolder::LocalAppData}, {u"TEMP", KnownFolder::Temp},
        {u"TMP", KnownFolder::Temp},                {u"PUBLIC", KnownFolder::Public},
        {u"PROGRAMDATA", KnownFolder::ProgramData}, {u"ALLUSERSPROFILE", KnownFolder::ProgramData},
        {u"PROGRAMFILES", KnownFolder::ProgramFiles},
        {u"COMMONPROGRAMFILES", KnownFolder::ProgramFilesCommon},
        {u"SYSTEMROOT", KnownFolder::Windows},      {u"WINDIR", KnownFolder::Windows},
    };
    // The table holds upper-case names, so the caller must pass text that has been through
    // UpperText.
    for (auto& [name, folder] : folders)
        if (upper == name)
            return KnownFolderText(folder);
    if (upper == u"SYSTEMDRIVE" || upper == u"HOMEDRIVE")
        return u"C:";
    if (upper == u"USERNAME")
        return U16(UserName());
    // HOMEPATH has no drive; HOMEDRIVE followed by HOMEPATH spells the profile folder.
    if (upper == u"HOMEPATH")
        return u"\\Users\\" + U16(UserName());
    return std::nullopt;
}

}  // namespace

std::string SystemRoot() {
    std::string root;
    // The environment is read on every call, not cached, so a changed variable takes effect at the
    // next call.
    if (const char* r = std::getenv("KORVEL_SYSTEM_ROOT"); r && *r)
        root = r;
    else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        root = std::string(x) + "/korvel";
    else
        root = HomeFolder() + "/.local/share/korvel";
    // Every branch above leaves root non-empty, so front() is valid. If fs::absolute fails, the
    // relative text is kept.
    if (root.front() != '/') {
        std::error_code ec;
        fs::path absolute = fs::absolute(root, ec);
        if (!ec)
            root = absolute.lexically_normal().string();
    }
    // Trims trailing slashes but keeps a lone "/", so "/srv/k//" becomes "/srv/k".
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

std::string UserName() {
    struct passwd pw, *res = nullptr;
    char buf[4096];
    // The password entry comes before $USER, the reverse of HomeFolder's order. An empty name from
    // either source is skipped.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_name && *res->pw_name)
        return res->pw_name;
    if (const char* u = std::getenv("USER"); u && *u)
        return u;
    return "user";
}

uint32_t ToHostPath(std::u16string_view winPath, std::string& hostPath) {
    if (winPath.empty())
        return Fail(kErrBadPathname);
    std::u16string text(winPath);
    // Long-path and NT prefixes: \\?\C:\x, \\?\UNC\server\x, \??\C:\x
    if (HasPrefix(text, 0, 0, u'?') || HasPrefix(text, 0, u'?', u'?')) {
        // Drops the four-character prefix: \\?\C:\x becomes C:\x, and \\?\UNC\s\x becomes \\s\x
        // through the test below.
        std::u16string rest = text.substr(4);
        // UNC matches in any case, but only when a separator follows. So \\?\UNCx leaves "UNCx",
        // which is resolved as a relative path.
        if (rest.size() >= 4 && UpperText(rest.substr(0, 3)) == u"UNC" && WinPath::IsSeparator(rest[3]))
            text = u"\\\\" + rest.substr(4);
        else
            text = rest;
    } else if (HasPrefix(text, 0, 0, u'.')) {
        return Fail(kErrInvalidName);  // devices are not files
    }

    WinPath path(text);
    std::u16string_view rn = path.RootName();
    // Two forms need the current folder: no root name at all ("dir\x" or "\x"), and a drive
    // without a root directory ("C:x").
    if (rn.empty() || (IsDriveRootName(rn) && !path.HasRootDirectory())) {
        // Relative to the current folder, or to the root of its drive.
        std::u16string cwd;
        if (uint32_t e = GetCurrentDirectory(cwd))
            return e;
        WinPath base(cwd);
        // "\x" takes only the drive of the current folder: with current folder D:\w it becomes
        // D:\x.
        if (rn.empty() && path.HasRootDirectory()) {
            text = std::u16string(base.RootName()) + text;
        } else if (rn.empty()) {
            text = base.Append(text).Text();
        } else if (UpperText(base.RootName()) == UpperText(rn)) {
            text = base.Append(path.RelativePath()).Text();
        } else {
            text = std::u16string(rn) + u"\\" + std::u16string(path.RelativePath());
        }
        path = WinPath(text);
        rn = path.RootName();
        // A current folder without a root name leaves the text unresolved, and the call fails with
        // 161.
        if (rn.empty())
            return Fail(kErrBadPathname);
    }

    std::string base;
    std::vector<std::u16string> parts;
    std::u16string_view relative = path.RelativePath();
    if (IsDriveRootName(rn)) {
        char16_t letter = Upper(rn[0]);
        // Z: maps onto the host root. The empty base makes every element start with "/", so
        // Z:\etc\x gives /etc/x.
        if (letter == u'Z') {
            base = "";
        } else {
            // The letter is lowered for the folder name: D: gives <root>/drive_d.
            base = SystemRoot() + "/drive_" + static_cast<char>(letter - u'A' + 'a');
            // C: is mapped whether or not its folder exists. Any other letter needs an existing
            // folder, otherwise the call fails with 3.
            if (letter != u'C') {
                struct stat st;
                if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    return Fail(kErrPathNotFound);
            }
        }
    } else if (rn.size() > 2 && WinPath::IsSeparator(rn[0]) && WinPath::IsSeparator(rn[1])) {
        // The root name of \\srv\sh\x is \\srv, so the server is the text after the two
        // separators.
        std::u16string server(rn.substr(2));
        if (!IsValidElement(server) || server == u"." || server == u"..")
            return Fail(kErrInvalidName);
        std::string s8;
        if (!Utf16ToUtf8(server, s8))
            return Fail(kErrNoUnicodeTranslation);
        base = SystemRoot() + "/unc/" + s8;
        // The share belongs to the root: ".." never climbs out of it.
        std::u16string_view rel = path.RelativePath();
        // The first element after the server is the share, and it is joined into base.
        // PushElements then resolves ".." only below it: \\s\sh\..\x gives <root>/unc/s/sh/x.
        size_t end = 0;
        while (end < rel.size() && !WinPath::IsSeparator(rel[end]))
            ++end;
        if (end > 0) {
            std::u16string_view share = rel.substr(0, end);
            if (!IsValidElement(share) || share == u"." || share == u"..")
                return Fail(kErrInvalidName);
            std::string share8;
            if (!Utf16ToUtf8(share, share8))
                return Fail(kErrNoUnicodeTranslation);
            base += '/';
            base += share8;
            relative = rel.substr(end);
        }
    } else {
        return Fail(kErrBadPathname);
    }

    // PushElements returns its number without setting it, so Fail records it as the last error
    // too.
    if (uint32_t e = PushElements(relative, parts))
        return Fail(e);
    std::string out = base;
    for (const auto& p : parts) {
        std::string p8;
        if (!Utf16ToUtf8(p, p8))
            return Fail(kErrNoUnicodeTranslation);
        out += '/';
        out += p8;
    }
    if (out.empty())
        out = "/";
    hostPath = std::move(out);
    return 0;
}

uint32_t FromHostPath(std::string_view hostPath, std::u16string& winPath) {
    fs::path p(hostPath);
    std::error_code ec;
    // A relative host path is joined to the current folder first. A failure to read that folder is
    // mapped with the Query rule.
    if (!p.is_absolute()) {
        p = fs::current_path(ec) / p;
        if (ec)
            return Fail(ErrorFromErrno(ec.value(), ErrnoOp::Query));
    }
    p = p.lexically_normal();
    fs::path root = fs::path(SystemRoot()).lexically_normal();

    // A path counts as under base when its relative form is non-empty and does not start with
    // "..". The root itself yields ".", which later falls through to the Z: form.
    auto under = [](const fs::path& path, const fs::path& base, fs::path& rel) {
        fs::path r = path.lexically_relative(base);
        if (r.empty() || *r.begin() == "..")
            return false;
        rel = r;
        return true;
    };
    fs::path rel;
    bool inRoot = under(p, root, rel);
    if (!inRoot) {
        // Retried against the resolved root, for a root reached through a symbolic link.
        // weakly_canonical resolves only the part of the root that exists.
        fs::path canonicalRoot = fs::weakly_canonical(root, ec);
        if (!ec && canonicalRoot != root)
            inRoot = under(p, canonicalRoot, rel);
    }

    std::u16string out;
    auto appendRest = [&](fs::path::iterator it, fs::path::iterator end) -> bool {
        for (; it != end; ++it) {
            std::string e = it->string();
            if (e.empty() || e == ".")
                continue;
            std::u16string e16;
            if (!Utf8ToUtf16(e, e16))
                return false;
            // A separator is added unless out already ends with one, so the first element after
            // "C:\" does not get a second separator.
            if (out.back() != u'\\')
                out += u'\\';
            out += e16;
        }
        return true;
    };
    if (inRoot) {
        auto it = rel.begin();
        std::string first = it->string();
        // Only "drive_" followed by one lower-case letter counts, and "drive_d" maps to D:\.
        // "drive_cc" or "drive_C" falls through to the Z: form.
        if (first.size() == 7 && first.compare(0, 6, "drive_") == 0 && first[6] >= 'a' && first[6] <= 'z') {
            out = {static_cast<char16_t>(first[6] - 'a' + 'A'), u':', u'\\'};
            if (!appendRest(++it, rel.end()))
                return Fail(kErrNoUnicodeTranslation);
            winPath = std::move(out);
            return 0;
        }
        // "unc" needs a server element after it: <root>/unc/s/sh/x gives \\s\sh\x, while a bare
        // <root>/unc falls through to Z:.
        if (first == "unc" && std::next(it) != rel.end()) {
            ++it;
            std::u16string server;
            if (!Utf8ToUtf16(it->string(), server))
                return Fail(kErrNoUnicodeTranslation);
            out = u"\\\\" + server;
            if (!appendRest(++it, rel.end()))
                return Fail(kErrNoUnicodeTranslation);
            winPath = std::move(out);
            return 0;
        }
    }
    // Every other host path gets the Z: form: /etc/x becomes Z:\etc\x, and / becomes Z:\.
    out = u"Z:\\";
    auto it = p.begin();
    if (it != p.end() && it->string() == "/")
        ++it;
    if (!appendRest(it, p.end()))
        return Fail(kErrNoUnicodeTranslation);
    winPath = std::move(out);
    return 0;
}

uint32_t GetKnownFolderPath(KnownFolder folder, bool create, std::u16string& winPath) {
    std::u16string text = KnownFolderText(folder);
    if (create) {
        std::string host;
        // Goes through ToHostPath, so the folder is created under <root>/drive_c.
        // create_directories also succeeds when the folder already exists.
        if (uint32_t e = ToHostPath(text, host))
            return e;
        std::error_code ec;
        fs::create_directories(host, ec);
        if (ec)
            return Fail(ErrorFromErrno(ec.value(), ErrnoOp::CreateDir));
    }
    winPath = std::move(text);
    return 0;
}

uint32_t GetTempPath(std::u16string& winPath) {
    std::u16string temp;
    if (uint32_t e = GetKnownFolderPath(KnownFolder::Temp, true, temp))
        return e;
    // Adds the trailing separator that GetKnownFolderPath leaves off.
    winPath = temp + u"\\";
    return 0;
}

uint32_t GetCurrentDirectory(std::u16string& winPath) {
    std::vector<char> buf(4096);
    // Doubles the buffer while getcwd reports ERANGE, so a current folder longer than 4096 bytes
    // still fits.
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            return Fail(ErrorFromErrno(errno, ErrnoOp::Query));
        buf.resize(buf.size() * 2);
    }
    return FromHostPath(buf.data(), winPath);
}

uint32_t GetLongPathName(std::u16string_view winPath, char16_t* buffer, uint32_t bufferSize) {
    std::string host;
    // ToHostPath has already set the last error when it fails.
    if (ToHostPath(winPath, host) != 0)
        return 0;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) {
        int err = errno;
        // A missing target gives 2 when its parent exists and 3 when it does not.
        if (err == ENOENT) {
            std::string parent = fs::path(host).parent_path().string();
            struct stat pst;
            Fail(::stat(parent.c_str(), &pst) == 0 ? kErrFileNotFound : kErrPathNotFound);
        } else {
            SetLastErrorFromErrno(err, ErrnoOp::Query);
        }
        return 0;
    }
    // need counts the terminating zero. For a 5-character path, bufferSize 5 returns 6 and writes
    // nothing; bufferSize 6 copies the text and returns 5.
    const uint32_t need = static_cast<uint32_t>(winPath.size()) + 1;
    if (buffer == nullptr || bufferSize < need)
        return need;
    // The text is returned as the caller gave it, not in the host form.
    std::copy(winPath.begin(), winPath.end(), buffer);
    buffer[winPath.size()] = 0;
    return need - 1;
}

uint32_t GetEnvironmentVariable(std::u16string_view name, std::u16string& value) {
    // The override table is keyed by upper-case name, so "Path" and "PATH" find the same entry.
    const std::u16string upper = UpperText(name);
    {
        // The lock is held only for the table lookup; OwnVariable and getenv run without it.
        std::lock_guard<std::mutex> lock(gEnvMutex);
        auto it = gEnv.find(upper);
        if (it != gEnv.end()) {
            // A removal entry stops the search, so neither the layer's own value nor the host
            // value is returned.
            if (it->second.removed)
                return Fail(kErrEnvVarNotFound);
            value = it->second.value;
            return 0;
        }
    }
    if (auto own = OwnVariable(upper)) {
        value = *own;
        return 0;
    }
    std::string n8;
    // The host environment is searched with the name as given, case included. A name that does not
    // convert, or converts to nothing, reads as missing.
    if (Utf16ToUtf8(name, n8) && !n8.empty()) {
        if (const char* v = std::getenv(n8.c_str())) {
            Utf8ToUtf16(v, value);
            return 0;
        }
    }
    return Fail(kErrEnvVarNotFound);
}

void SetEnvironmentVariable(std::u16string_view name, std::u16string_view value, bool remove) {
    std::lock_guard<std::mutex> lock(gEnvMutex);
    // A later call for the same name, in any case, replaces the entry. With remove set, the stored
    // value is never read.
    gEnv[UpperText(name)] = EnvEntry{std::u16string(value), remove};
}

void ResetEnvironment() {
    std::lock_guard<std::mutex> lock(gEnvMutex);
    // The layer's own variables and the host environment are never stored in gEnv, so they stay
    // visible after a reset.
    gEnv.clear();
}

std::u16string ExpandEnvironmentStrings(std::u16string_view text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find(u'%', i);
        if (open == std::u16string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            // A % without a closing % is copied together with the rest of the text.
            out.append(text.substr(open));
            break;
        }
        std::u16string value;
        std::u16string_view name = text.substr(open + 1, close - open - 1);
        // The last error is saved and restored around each lookup, because GetEnvironmentVariable
        // sets 203 on a miss and this function never fails.
        uint32_t saved = GetLastError();
        if (!name.empty() && GetEnvironmentVariable(name, value) == 0) {
            out += value;
            i = close + 1;
        } else {
            // Unknown: keep the first % and look for a variable from the second one on.
            out += u'%';
            out.append(name);
            // Resumes at the closing %, which may open the next name. In "%x%PATH%" with x
            // unknown, the output keeps "%x" and then expands %PATH%; "%%" stays "%%".
            i = close;
        }
        SetLastError(saved);
    }
    return out;
}

}  // namespace kvplat
