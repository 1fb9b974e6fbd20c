// platform/WinPath.h: a Windows path value and its grammar, independent of the host.
//
// WinPath holds a Windows path as UTF-16 text and answers the questions of the path
// grammar the way Boost.Filesystem (version 3, the Boost 1.81 default) answers them for
// Windows paths; Boost.Filesystem itself follows POSIX rules on this host. Nothing here
// touches the disk: turning a Windows path into a host path is ToHostPath (Drives.h).
//
// The grammar, for the text "C:\dir\file.txt":
//   root name       "C:"   a drive ("C:", also device names such as "prn:"), a network
//                           root "\\server", or one of these after "\\?\", "\\.\" or "\??\"
//   root directory  "\"    the separator right after the root name (or at the start)
//   relative path   "dir\file.txt"   everything after the root
//   elements        "C:", "/", "dir", "file.txt"   (the root directory is given as "/";
//                           a trailing separator gives a last element ".")
// Both "\" and "/" separate elements.
//
// Append (operator/= of version 3) is textual: an empty text appends nothing; a text
// that starts with a separator is appended as it is; any other text is appended after a
// "\" unless the path is empty or ends with a separator or ":". So "C:\a" append "b"
// gives "C:\a\b", "C:" append "b" gives "C:b", and "C:\cache" append "/C/dir" gives
// "C:\cache/C/dir" (a root-relative text never replaces the root).
//
// LexicallyNormal: the root name (its "/" turned into "\"), the root directory as "\",
// then the elements joined by "\", where "." elements are dropped, ".." removes the
// element before it (never the root, and never an earlier ".."), redundant separators
// are dropped, and a path that ends with a separator or a "." element ends with "\.".
// "C:/a/./b/../c" gives "C:\a\c"; "C:\a\.." gives "C:\"; "a\.." gives ".".
// A network path keeps its share, as Windows does: the first element after "\\server\"
// (the first two after "\\?\UNC\") belongs to the root, and a ".." that would remove it
// is dropped: "\\srv\share\..\other\x" gives "\\srv\share\other\x".
//
// Errors:  none; every operation is total.
// Threads: a value: one thread at a time per object, no internal lock.
// Owner:   plain value type; copies are deep.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kvplat {

class WinPath {
public:
    WinPath() = default;
    explicit WinPath(std::u16string text) : mText(std::move(text)) {}
    explicit WinPath(std::u16string_view text) : mText(text) {}
    explicit WinPath(const char16_t* text) : mText(text ? text : u"") {}

    /// Text: the path as stored, separators as they were given.
    const std::u16string& Text() const { return mText; }
    bool Empty() const { return mText.empty(); }

    /// Generic: the text with every "\" turned into "/". Native: every "/" into "\".
    std::u16string Generic() const;
    std::u16string Native() const;

    std::u16string_view RootName() const;
    bool HasRootDirectory() const;
    /// RootPath: root name plus root directory, as written.
    std::u16string_view RootPath() const;
    /// RelativePath: what follows the root path (leading redundant separators skipped).
    std::u16string_view RelativePath() const;

    /// Elements: the path's elements in order (see the file comment).
    std::vector<std::u16string> Elements() const;

    /// Filename: the last element: the root directory "\" or root name when the path is
    /// only a root, "." when it ends with a separator that is not the root directory.
    std::u16string Filename() const;
    /// Stem: Filename() without its last "." and what follows ("." and ".." unchanged).
    std::u16string Stem() const;
    /// Extension: from the last "." of Filename() to its end, dot included; empty for
    /// "." and "..", and when there is no dot. ".profile" is all extension.
    std::u16string Extension() const;
    /// ParentPath: the path without its last element and the separators before it; the
    /// root directory stays when there was an element after it ("C:\a" gives "C:\").
    WinPath ParentPath() const;

    WinPath LexicallyNormal() const;

    /// Append: operator/= of the file comment.
    WinPath& Append(std::u16string_view text);
    /// ReplaceExtension: removes Extension(), then appends ext (a "." first when ext is
    /// not empty and does not start with one).
    WinPath& ReplaceExtension(std::u16string_view ext);

    /// Compare: element by element, each element's text compared exactly (so "C:\a"
    /// equals "C:/a", but not "c:\a"). Negative, 0 or positive.
    int Compare(const WinPath& other) const;
    bool operator==(const WinPath& other) const { return Compare(other) == 0; }

    static bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

    /// IsValidName: whether the text can be one element of a Windows path naming a file
    /// or folder: not empty, not "." or "..", and free of separators, of < > : " | ? *
    /// and of control characters. A host file name that fails this (Linux allows "\" and
    /// the others) has no Windows path of its own.
    static bool IsValidName(std::u16string_view name);

private:
    // Position of the root directory (or the text size when there is none); the root
    // name's size is written to rootNameSize.
    size_t RootDirectoryStart(size_t& rootNameSize) const;

    std::u16string mText;
};

}  // namespace kvplat
