// tests/platform/winpath_dump.cpp: prints what the path grammar makes of paths read
// from standard input, for check_winpath.py to compare with Python's ntpath.
//
// Input lines: an operation, a tab, and its arguments separated by tabs. Output: one
// line per input line, the results separated by tabs.
//   split <path>            root name, root directory (0/1), relative path, filename,
//                           stem, extension, parent, lexically normal form
//   append <base> <part>    the appended text
//   reldiff <start> <target>  the file manager's relative difference (code, text)
//   posix <path>            the file manager's POSIX text (code, text)
#include <iostream>
#include <string>
#include <vector>

#include "foundation/FM/PathRef.h"
#include "platform/Text.h"
#include "platform/WinPath.h"

using kvKorvel::KTPathType;

namespace {
std::string U8(std::u16string_view s) {
    std::string out;
    kvplat::Utf16ToUtf8(s, out);
    return out;
}
std::u16string U16(std::string_view s) {
    std::u16string out;
    kvplat::Utf8ToUtf16(s, out);
    return out;
}
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return out;
        start = tab + 1;
    }
}
}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> f = Split(line);
        if (f[0] == "split" && f.size() == 2) {
            kvplat::WinPath p(U16(f[1]));
            std::cout << U8(p.RootName()) << '\t' << (p.HasRootDirectory() ? 1 : 0) << '\t'
                      << U8(p.RelativePath()) << '\t' << U8(p.Filename()) << '\t' << U8(p.Stem()) << '\t'
                      << U8(p.Extension()) << '\t' << U8(p.ParentPath().Text()) << '\t'
                      << U8(p.LexicallyNormal().Text()) << '\n';
        } else if (f[0] == "append" && f.size() == 3) {
            kvplat::WinPath p(U16(f[1]));
            p.Append(U16(f[2]));
            std::cout << U8(p.Text()) << '\n';
        } else if (f[0] == "reldiff" && f.size() == 3) {
            KTPathType *a = nullptr, *b = nullptr;
            int code = kvKorvel::FM::CreatePathRefFromString(f[1].c_str(), a, false);
            if (code == 0)
                code = kvKorvel::FM::CreatePathRefFromString(f[2].c_str(), b, false);
            KCFixedString<1023> out;
            if (code == 0)
                code = kvKorvel::FM::GetRelativeDifference(a, b, out);
            std::cout << code << '\t' << out.c_str() << '\n';
            kvKorvel::FM::DisposePathRef(a);
            kvKorvel::FM::DisposePathRef(b);
        } else if (f[0] == "posix" && f.size() == 2) {
            KTPathType* a = nullptr;
            int code = kvKorvel::FM::CreatePathRefFromString(f[1].c_str(), a, false);
            KCFixedString<1023> out;
            kvKorvel::FM::GetPathAsPosixString(a, out);
            std::cout << code << '\t' << out.c_str() << '\n';
            kvKorvel::FM::DisposePathRef(a);
        } else {
            std::cout << "?\n";
        }
    }
    return 0;
}
