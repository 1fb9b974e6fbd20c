// The file list of an XDND drop (text/uri-list) as the Windows paths a drop target reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/X11Backend.h"

namespace {

TEST(X11UriList, FileAddressesBecomeWindowsPathsAndEverythingElseIsLeftOut) {
    const struct {
        std::string list;
        std::vector<std::string> paths;
    } cases[] = {
        {"file:///tmp/Kick%20drum.wav\r\nfile:///srv/a.aif\r\n", {"Z:\\tmp\\Kick drum.wav", "Z:\\srv\\a.aif"}},
        {"file:///tmp/caf%C3%A9.wav\n", {"Z:\\tmp\\caf\xC3\xA9.wav"}},       // UTF-8 escapes; LF alone
        {"file://localhost/tmp/x.wav", {"Z:\\tmp\\x.wav"}},                  // no line end at the end
        {"# a comment\r\nfile:/tmp/short.wav\r\n", {"Z:\\tmp\\short.wav"}},  // comments; file:/path form
        {"file://other.host/tmp/x.wav\r\n", {}},                             // a file of another machine
        {"http://example.com/x.wav\r\nsmb://s/x.wav\r\n", {}},               // other schemes
        {"file:///tmp/bad%2\r\nfile:///tmp/nul%00x\r\nfile:///tmp/ok\r\n", {"Z:\\tmp\\ok"}},  // bad escapes
        {"file:///tmp/back%5Cslash\r\n", {}},                                // no '\' inside a name
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(kvplat::x11::WindowsPathsFromUriList(c.list), c.paths);
    }
}

}  // namespace
