// The OpenGL enumerant names: the joined texts of shared values and the unknown text, and
// the whole table checked both ways against Debian's GL headers (gl.h up to its extension
// part, glext.h's version sections 1.2 to 2.1).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/graphics/KCOpenGLMaster.h"

namespace {

using KV_NAMESPACE::kvOGL::Config::GetGLEnumName;

std::vector<std::string> Split(const std::string& joined) {
    std::vector<std::string> parts;
    std::stringstream in(joined);
    for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
    return parts;
}

TEST(GLEnumNamesTest, SharedValuesAreJoinedAndOthersUnknown) {
    struct Case {
        uint32_t value;
        const char* name;
    };
    const Case cases[] = {
        {0, "GL_NO_ERROR/GL_POINTS/GL_ZERO/GL_FALSE/GL_NONE"},
        {1, "GL_CURRENT_BIT/GL_TRUE/GL_ONE/GL_LINES/GL_CLIENT_PIXEL_STORE_BIT"},
        {GL_PROJECTION, "GL_PROJECTION"},
        {GL_FILL, "GL_FILL"},
        {GL_LINE, "GL_LINE"},
        {GL_POINT, "GL_POINT"},
        {GL_POLYGON_MODE, "GL_POLYGON_MODE"},
        {0xFFFFF, "GL_ALL_ATTRIB_BITS"},  // the Windows headers' value of the attribute mask
        {GL_MULTISAMPLE_BIT, "GL_MULTISAMPLE_BIT"},
        {0xFFFFFFFFu, "GL_CLIENT_ALL_ATTRIB_BITS"},
        {GL_CURRENT_PROGRAM, "GL_CURRENT_PROGRAM"},  // 2.0
        {GL_SRGB, "GL_SRGB"},                        // 2.1
        {0x12345, "Unknown OGL enum"},
        {GL_FRAMEBUFFER, "Unknown OGL enum"},         // 3.0: past the 2.1 names
        {GL_TEXTURE_RECTANGLE, "Unknown OGL enum"},   // 3.1
        {0xFFFFFFFEu, "Unknown OGL enum"},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetGLEnumName(c.value), c.name) << std::hex << c.value;
}

// Every "#define GL_NAME value" of OpenGL 1.0 to 2.1 in the Debian headers, in order.
std::vector<std::pair<std::string, uint32_t>> HeaderEnumerants() {
    const std::regex define(R"(^#define\s+(GL_\w+)\s+(0x[0-9A-Fa-f]+|\d+)\b)");
    const std::regex feature(R"(^GL_(VERSION_\d_\d|ARB_imaging)$)");
    const std::regex section(R"(^#ifndef GL_VERSION_(\d)_(\d))");
    std::vector<std::pair<std::string, uint32_t>> found;
    auto take = [&](const std::string& line) {
        std::smatch m;
        if (std::regex_search(line, m, define) && !std::regex_match(m[1].str(), feature)) {
            found.emplace_back(m[1].str(), static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 0)));
        }
    };
    std::ifstream gl(KV_GL_HEADERS_DIR "/GL/gl.h");
    EXPECT_TRUE(gl) << KV_GL_HEADERS_DIR;
    for (std::string line; std::getline(gl, line);) {
        if (line.rfind("#ifndef GL_ARB_multitexture", 0) == 0) break;  // extensions follow
        take(line);
    }
    std::ifstream glext(KV_GL_HEADERS_DIR "/GL/glext.h");
    EXPECT_TRUE(glext) << KV_GL_HEADERS_DIR;
    bool inVersion = false;
    for (std::string line; std::getline(glext, line);) {
        std::smatch m;
        if (std::regex_search(line, m, section)) {
            inVersion = std::stoi(m[1].str()) * 10 + std::stoi(m[2].str()) <= 21;
        } else if (line.rfind("#endif /* GL_VERSION_", 0) == 0) {
            inVersion = false;
        } else if (inVersion) {
            take(line);
        }
    }
    return found;
}

TEST(GLEnumNamesTest, TableAgreesWithTheGLHeaders) {
    // Mesa gives the server attribute mask all 32 bits and adds an alias of the client
    // mask; the names here keep the Windows headers' 0xFFFFF and the registry's names.
    const std::set<std::string> differing = {"GL_ALL_ATTRIB_BITS", "GL_ALL_CLIENT_ATTRIB_BITS"};
    std::map<uint32_t, std::set<std::string>> byValue;
    for (const auto& [name, value] : HeaderEnumerants()) {
        if (!differing.count(name)) byValue[value].insert(name);
    }
    ASSERT_GT(byValue.size(), 800u) << "the headers were not read";
    for (const auto& [value, names] : byValue) {
        const std::vector<std::string> parts = Split(GetGLEnumName(value));
        const std::set<std::string> given(parts.begin(), parts.end());
        EXPECT_EQ(given.size(), parts.size()) << "a name repeated for 0x" << std::hex << value;
        EXPECT_EQ(given, names) << "value 0x" << std::hex << value;
    }
}

}  // namespace
