// platform/WinPath.cpp: the Windows path grammar (Boost.Filesystem version 3 rules).
#include "platform/WinPath.h"

#include <algorithm>

namespace kvplat {

namespace {
// Only ASCII letters count, so a drive or device name never starts with a digit, "$" or a
// non-ASCII character.
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Characters of a device name such as "prn", "com1" or "conin$".
bool IsDeviceNameChar(char16_t c) { return IsLetter(c) || (c >= u'0' && c <= u'9') || c == u'$'; }

// Returns s.size() rather than npos when no separator follows, so callers can use the result
// directly as an end position or as a substring length.
size_t FindSeparator(const std::u16string& s, size_t from) {
    for (size_t i = from; i < s.size(); ++i)
        if (WinPath::IsSeparator(s[i]))
            return i;
    return s.size();
}

// Size of the last element ending at end, not reaching into the root name.
size_t FilenameSize(const std::u16string& s, size_t rootNameSize, size_t end) {
    // The walk back stops at rootNameSize. In "C:abc" (root name size 2) the result is 3, for
    // "abc", and "C:" is never counted. In "C:\a\bc" with end 7 the walk stops after the "\" at 4
    // and returns 2.
    size_t pos = end;
    while (pos > rootNameSize) {
        --pos;
        if (WinPath::IsSeparator(s[pos])) {
            ++pos;
            break;
        }
    }
    return end - pos;
}

// True when the separator at pos is the root directory (or a duplicate right after it).
bool IsRootSeparator(const std::u16string& s, size_t rootDirPos, size_t pos) {
    // Steps back over the run of separators that ends at pos. In "C:\\\" with the root directory
    // at 2, pos 4 walks back to 2 and gives true. The "\" after "C:\a" stops at "a" and gives
    // false.
    while (pos > rootDirPos && WinPath::IsSeparator(s[pos - 1]))
        --pos;
    return pos == rootDirPos;
}

// "UNC" in any case.
bool IsUncWord(std::u16string_view w) {
    return w.size() == 3 && (w[0] == u'U' || w[0] == u'u') && (w[1] == u'N' || w[1] == u'n') &&
           (w[2] == u'C' || w[2] == u'c');
}

// Appends a "\" unless s is empty or ends with a separator or ":".
void AppendSeparatorIfNeeded(std::u16string& s) {
    if (!s.empty() && s.back() != u':' && !WinPath::IsSeparator(s.back()))
        s.push_back(u'\\');
}
}  // namespace

size_t WinPath::RootDirectoryStart(size_t& rootNameSize) const {
    const std::u16string& p = mText;
    const size_t size = p.size();
    // rootNameSize is reset first so every early return reports a size that matches its result.
    rootNameSize = 0;
    if (size == 0)
        return 0;
    bool parsingRootName = false;
    size_t pos = 0;
    // A leading separator selects among the "\\" prefixes. A single one, as in "\a", falls to the
    // last else: a root directory at 0 and no root name.
    if (IsSeparator(p[0])) {
        if (size >= 2 && IsSeparator(p[1])) {
            if (size == 2) {
                rootNameSize = 2;  // "\\" alone
                return 2;
            }
            // The prefix itself does not end the root name; parsing goes on at 4. "\\?\C:\x" gets
            // the root name "\\?\C:" (size 6) from the drive check below. "\\?\UNC\srv" gets
            // "\\?\UNC" (size 7) from the FindSeparator step at the end.
            if (size >= 4 && (p[2] == u'?' || p[2] == u'.') && IsSeparator(p[3])) {
                parsingRootName = true;  // "\\?\" and "\\.\"
                pos = 4;
            } else if (IsSeparator(p[2])) {
                return 0;  // three separators: a root directory and redundant ones
            } else {
                // "\\server"
                pos = FindSeparator(p, 2);
                // The root name runs up to the next separator, which is then the root directory.
                // With none, as in "\\srv", both equal the size, so there is no root directory.
                rootNameSize = pos;
                return pos;
            }
        } else if (size >= 4 && p[1] == u'?' && p[2] == u'?' && IsSeparator(p[3])) {
            parsingRootName = true;  // "\??\"
            pos = 4;
        } else {
            return 0;
        }
    }
    // "c:" and device names such as "prn:"
    if (size - pos >= 2 && IsLetter(p[pos])) {
        // A letter followed by letters, digits or "$" and then ":" is a root name. "C:\a" gives
        // root name size 2 with the root directory at 2. "C:a" gives the root name "C:" and no
        // root directory. "abc" has no root name, since no ":" follows.
        size_t i = pos + 1;
        while (i < size && IsDeviceNameChar(p[i]))
            ++i;
        if (i < size && p[i] == u':') {
            pos = i + 1;
            rootNameSize = pos;
            // A drive or device name found after a prefix ends the root name, so the FindSeparator
            // step below is skipped.
            parsingRootName = false;
            if (pos < size && IsSeparator(p[pos]))
                return pos;
        }
    }
    // A plain relative text such as "a\b" lands here, with root name size 0 and no root directory.
    if (!parsingRootName)
        return size;
    pos = FindSeparator(p, pos);
    rootNameSize = pos;
    return pos;
}

std::u16string WinPath::Generic() const {
    std::u16string s = mText;
    std::replace(s.begin(), s.end(), u'\\', u'/');
    return s;
}

std::u16string WinPath::Native() const {
    std::u16string s = mText;
    std::replace(s.begin(), s.end(), u'/', u'\\');
    return s;
}

std::u16string_view WinPath::RootName() const {
    size_t rn = 0;
    RootDirectoryStart(rn);
    return std::u16string_view(mText).substr(0, rn);
}

bool WinPath::HasRootDirectory() const {
    size_t rn = 0;
    return RootDirectoryStart(rn) < mText.size();
}

std::u16string_view WinPath::RootPath() const {
    size_t rn = 0;
    size_t rd = RootDirectoryStart(rn);
    // With a root directory, the root path ends just after it ("C:\a" gives "C:\"). Without one,
    // it is the root name alone ("C:a" gives "C:").
    return std::u16string_view(mText).substr(0, rd < mText.size() ? rd + 1 : rn);
}

std::u16string_view WinPath::RelativePath() const {
    size_t rn = 0;
    size_t rd = RootDirectoryStart(rn);
    size_t pos = rd < mText.size() ? rd + 1 : rn;
    // Skipping the separators left after the root directory makes "C:\\\a" give "a" rather than
    // "\\a".
    while (pos < mText.size() && IsSeparator(mText[pos]))
        ++pos;
    return std::u16string_view(mText).substr(pos);
}

std::vector<std::u16string> WinPath::Elements() const {
    std::vector<std::u16string> out;
    size_t rn = 0;
    const size_t size = mText.size();
    size_t rd = RootDirectoryStart(rn);
    // The root name is emitted as written, with its separators unchanged.
    if (rn > 0)
        out.emplace_back(mText.substr(0, rn));
    size_t pos = rn;
    if (rd < size) {
        out.emplace_back(u"/");
        pos = rd + 1;
    }
    bool any = false;
    while (pos < size) {
        while (pos < size && IsSeparator(mText[pos]))
            ++pos;
        // The "." is added after a real element: "C:\a\" gives "C:", "/", "a", ".". When no
        // element has been seen, it is added only if the separators do not trace back to the root
        // directory, so "C:\\\" ends with "/" alone.
        if (pos >= size) {
            // A trailing separator after an element stands for ".".
            if (any || (pos > rn && !(rd < size && IsRootSeparator(mText, rd, pos - 1))))
                out.emplace_back(u".");
            break;
        }
        size_t end = FindSeparator(mText, pos);
        out.emplace_back(mText.substr(pos, end - pos));
        any = true;
        pos = end;
    }
    return out;
}

std::u16string WinPath::Filename() const {
    const size_t size = mText.size();
    size_t rn = 0;
    size_t rd = RootDirectoryStart(rn);
    size_t pos, len;
    // A path ending in a separator that belongs to the root directory, such as "C:\" or "C:\\",
    // returns the root directory's separator as written ("\" or "/").
    if (rd < size && IsSeparator(mText[size - 1]) && IsRootSeparator(mText, rd, size - 1)) {
        pos = rd;
        len = 1;
    } else if (rn == size) {
        // Only a root name, such as "C:" or "\\srv", is its own filename.
        pos = 0;
        len = rn;
    } else {
        len = FilenameSize(mText, rn, size);
        pos = size - len;
        // len 0 with a separator before it means the text ends after an element: "C:\a\" gives
        // ".".
        if (len == 0 && pos > rn && IsSeparator(mText[pos - 1]) && !IsRootSeparator(mText, rd, pos - 1))
            return u".";
    }
    return mText.substr(pos, len);
}

std::u16string WinPath::Stem() const {
    std::u16string name = Filename();
    if (name != u"." && name != u"..") {
        // The last dot decides. "a.tar.gz" keeps "a.tar", and ".profile" becomes empty, the
        // counterpart of Extension.
        size_t dot = name.rfind(u'.');
        if (dot != std::u16string::npos)
            name.erase(dot);
    }
    return name;
}

std::u16string WinPath::Extension() const {
    std::u16string name = Filename();
    if (name == u"." || name == u"..")
        return {};
    size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

WinPath WinPath::ParentPath() const {
    const size_t size = mText.size();
    size_t rn = 0;
    size_t rd = RootDirectoryStart(rn);
    size_t nameLen = FilenameSize(mText, rn, size);
    // end starts at the last element; the loop then drops the separators before it. For "C:\a\b",
    // end goes from 5 to 4, sees "a" at 3 and stops at 4, giving "C:\a".
    size_t end = size - nameLen;
    for (;;) {
        // Reaching the root name: "C:a" gives "C:". For "C:" itself, where nameLen is 0, the
        // result is empty, as it is for "a".
        if (end <= rn) {
            if (nameLen == 0)
                end = 0;  // the root name has no parent
            break;
        }
        --end;
        if (!IsSeparator(mText[end])) {
            ++end;
            break;
        }
        if (end == rd) {
            // For "C:\" nameLen is 0, so the parent is "C:". For "C:\a" the "\" is kept.
            end += nameLen > 0;  // keep the root directory when an element followed it
            break;
        }
    }
    return WinPath(mText.substr(0, end));
}

WinPath WinPath::LexicallyNormal() const {
    const std::u16string& p = mText;
    const size_t size = p.size();
    size_t rn = 0;
    size_t rd = RootDirectoryStart(rn);
    std::u16string normal = p.substr(0, rn);
    // Only the root name's "/" are turned into "\", so "//srv/share" starts "\\srv". Separators
    // between elements never reach the output, because elements are copied without them.
    std::replace(normal.begin(), normal.end(), u'/', u'\\');
    size_t rootPathSize = rn;
    if (rd < size) {
        rootPathSize = rd + 1;
        normal.push_back(u'\\');
    }
    // Elements that belong to the root of a network path (its share), and the size of
    // the text that no ".." may cut into.
    size_t shareElements = 0;
    // The root name is "\\server", or "\\?\UNC" (size 7) after a "\\?\" or "\\.\" prefix. A share
    // follows only when there is a root directory.
    if (rd < size && rn > 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
        if (p[2] != u'?' && p[2] != u'.')
            shareElements = 1;  // \\server\share
        else if (rn == 7 && IsUncWord(std::u16string_view(p).substr(4, 3)))
            shareElements = 2;  // \\?\UNC\server\share
    } else if (rd < size && rn == 7 && p[1] == u'?' && IsUncWord(std::u16string_view(p).substr(4, 3))) {
        shareElements = 2;  // \??\UNC\server\share
    }
    // floor is where ".." stops. It starts at the root path and moves past each share element as
    // that element is appended. In "\\srv\share\..\x", floor becomes the size of "\\srv\share", so
    // the ".." is skipped.
    size_t floor = rootPathSize;
    size_t i = rootPathSize;
    while (i < size && IsSeparator(p[i]))
        ++i;
    if (i < size) {
        bool lastWasDot = false;
        bool trailingSeparator = false;
        for (;;) {
            const size_t start = i;
            i = FindSeparator(p, i);
            const size_t len = i - start;
            bool skip = false;
            if (len == 1 && p[start] == u'.') {
                lastWasDot = true;
                skip = true;
            } else {
                lastWasDot = false;
                if (len == 2 && p[start] == u'.' && p[start + 1] == u'.' && normal.size() == floor &&
                    floor > rootPathSize) {
                    skip = true;  // never above a network share
                } else if (len == 2 && p[start] == u'.' && p[start + 1] == u'.' && normal.size() > floor) {
                    const size_t nsize = normal.size();
                    size_t flen = FilenameSize(normal, rootPathSize, nsize);
                    size_t pos = nsize - flen;
                    // An earlier ".." is never removed, so "..\.." stays "..\..". Otherwise the
                    // last element and the separator before it go: "C:\a\b" then ".." leaves
                    // "C:\a", and "a" then ".." leaves "", which the final step turns into ".".
                    if (flen != 2 || normal[pos] != u'.' || normal[pos + 1] != u'.') {
                        if (pos > rootPathSize && IsSeparator(normal[pos - 1]))
                            --pos;
                        normal.erase(pos);
                        skip = true;
                    }
                }
            }
            if (!skip) {
                AppendSeparatorIfNeeded(normal);
                normal.append(p, start, len);
                // Only appended elements count toward the share. A skipped "." before the share
                // does not use one up.
                if (shareElements > 0) {
                    --shareElements;
                    floor = normal.size();
                }
            }
            if (i == size)
                break;
            while (i < size && IsSeparator(p[i]))
                ++i;
            if (i == size) {
                trailingSeparator = true;
                break;
            }
        }
        // normal is empty when every element cancelled out, as in "a\..". A trailing separator or
        // "." keeps its mark: "C:\a\" gives "C:\a\.".
        if (trailingSeparator || normal.empty() || lastWasDot) {
            AppendSeparatorIfNeeded(normal);
            normal.push_back(u'.');
        }
    }
    return WinPath(std::move(normal));
}

WinPath& WinPath::Append(std::u16string_view text) {
    if (text.empty())
        return *this;
    std::u16string copy(text);  // text may point into mText
    if (!IsSeparator(copy.front()))
        AppendSeparatorIfNeeded(mText);
    mText.append(copy);
    return *this;
}

WinPath& WinPath::ReplaceExtension(std::u16string_view ext) {
    // ext may view mText, which the erase and the append below change.
    std::u16string copy(ext);
    // Extension() is measured before the erase. "a.txt" with "md" becomes "a", then "a.md"; with
    // "" it is just "a".
    mText.erase(mText.size() - Extension().size());
    if (!copy.empty()) {
        if (copy.front() != u'.')
            mText.push_back(u'.');
        mText.append(copy);
    }
    return *this;
}

bool WinPath::IsValidName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name) {
        // Code units below 32 are the control characters; the test is made per UTF-16 unit.
        if (c < 32 || IsSeparator(c) || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' ||
            c == u'?' || c == u'*')
            return false;
    }
    return true;
}

int WinPath::Compare(const WinPath& other) const {
    // Only elements decide, so "C:\\a" equals "C:\a" even though their texts differ.
    std::vector<std::u16string> a = Elements(), b = other.Elements();
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int c = a[i].compare(b[i]);
        if (c != 0)
            return c;
    }
    // With a common prefix the shorter path sorts first: "C:\a" (3 elements) comes before "C:\a\b"
    // (4 elements).
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace kvplat
