// platform/VersionInfo.cpp: finding the version block of a module file and walking its
// node tree with bounds checks.
#include "platform/VersionInfo.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/Errors.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace kvplat {
namespace {

// Set for a module without a version resource, or for a path with no such key.
constexpr uint32_t kErrTypeNotFound = 1813;  // ERROR_RESOURCE_TYPE_NOT_FOUND
// The resource type and name that hold a module's version block.
constexpr uint16_t kVersionType = 16;
constexpr uint16_t kVersionName = 1;

// Reads the version resource of the file into bytes; 0 or an error number.
uint32_t ReadVersionResource(const char* windowsPath, std::vector<uint8_t>& bytes) {
    // A null or empty path is rejected before any file is opened.
    if (!windowsPath || !*windowsPath)
        return kErrInvalidParameter;
    // The module is opened as data only. Every path after a successful open reaches
    // FreeDataFileModule below.
    ModuleHandle module = LoadDataFileModule(windowsPath);
    if (!module)
        return GetLastError();
    uint32_t error = 0;
    ResourceHandle res = FindResource(module, MakeIntResource(kVersionName), MakeIntResource(kVersionType));
    if (!res) {
        // Any lookup failure is reported as a missing version resource.
        error = kErrTypeNotFound;  // no version resources, whatever the resource lookup said
    } else {
        // The bytes are copied into the vector, so they remain usable after the module is freed
        // below.
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, res)));
        const uint32_t size = SizeofResource(module, res);
        if (!data || size == 0)
            error = kErrTypeNotFound;
        else
            bytes.assign(data, data + size);
    }
    FreeDataFileModule(module);
    return error;
}

// Reads a little-endian 16-bit value: bytes 0x34 0x12 give 0x1234. Callers must make sure at+1
// lies within the block.
uint16_t U16(const uint8_t* b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
// Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16.
size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

// Folds ASCII letters only; every other character compares exactly.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// One node of the tree, its parts as offsets into the block.
struct Node {
    size_t end = 0;         // one past the node
    size_t keyAt = 0;       // the key's first character
    size_t keyLength = 0;   // characters before its zero
    size_t valueAt = 0;     // the value
    size_t valueBytes = 0;  // the value's bytes, cut at the node's end
    size_t childrenAt = 0;  // the first child (may equal end)
};

// Parses the node at 'at' within [0, limit); false when it does not fit.
bool ParseNode(const uint8_t* b, size_t at, size_t limit, Node& node) {
    // Testing at > limit first keeps limit - at from wrapping around. The 6-byte header (length,
    // value length, type) must then fit.
    if (at > limit || limit - at < 6)
        return false;
    const size_t length = U16(b, at);
    const size_t valueLength = U16(b, at + 2);
    const uint16_t type = U16(b, at + 4);
    // The node must cover at least its own header and must not run past its parent's limit.
    if (length < 6 || length > limit - at)
        return false;
    node.end = at + length;
    node.keyAt = at + 6;
    size_t p = node.keyAt;
    while (true) {
        // The key scan never reads past the node's end; a key with no terminating zero inside the
        // node fails.
        if (node.end - p < 2)
            return false;  // a key without its zero
        if (U16(b, p) == 0)
            break;
        p += 2;
    }
    // p points at the zero, so this counts UTF-16 characters, for example 2 for "ab" at offsets 6
    // to 9.
    node.keyLength = (p - node.keyAt) / 2;
    // The value starts at the first 4-byte boundary after the key's zero. Example: a node at 0,
    // key "ab" with its zero at 10 gives valueAt = Align4(12) = 12.
    node.valueAt = std::min(Align4(p + 2), node.end);
    // For type 1 (text) the value length counts UTF-16 characters, so 5 means 10 bytes; for other
    // types it already counts bytes.
    const size_t bytes = type == 1 ? valueLength * size_t{2} : valueLength;
    node.valueBytes = std::min(bytes, node.end - node.valueAt);  // some writers overstate it
    // Continuing the example, 10 value bytes from 12 end at 22, so the children start at
    // Align4(22) = 24. Every offset is clamped to the node's end.
    node.childrenAt = std::min(Align4(node.valueAt + node.valueBytes), node.end);
    return true;
}

bool KeyIs(const uint8_t* b, const Node& node, std::u16string_view key) {
    // Keys of different lengths are rejected before any character is read.
    if (node.keyLength != key.size())
        return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (Lower(static_cast<char16_t>(U16(b, node.keyAt + 2 * i))) != Lower(key[i]))
            return false;
    return true;
}

}  // namespace

uint32_t GetFileVersionInfoSize(const char* windowsPath, uint32_t* handle) noexcept {
    try {
        // handle is zeroed first, even when the read then fails.
        if (handle)
            *handle = 0;
        std::vector<uint8_t> bytes;
        const uint32_t error = ReadVersionResource(windowsPath, bytes);
        if (error) {
            SetLastError(error);
            return 0;
        }
        // The size of the whole block, which a caller passes on to GetFileVersionInfo.
        return static_cast<uint32_t>(bytes.size());
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
}

bool GetFileVersionInfo(const char* windowsPath, uint32_t, uint32_t size, void* data) noexcept {
    try {
        if (!data) {
            SetLastError(kErrInvalidParameter);
            return false;
        }
        std::vector<uint8_t> bytes;
        const uint32_t error = ReadVersionResource(windowsPath, bytes);
        if (error) {
            SetLastError(error);
            return false;
        }
        // The file is read again here. A buffer smaller than the block fails before anything is
        // written; a larger one receives only the block's bytes.
        if (size < bytes.size()) {
            SetLastError(kErrInsufficientBuffer);
            return false;
        }
        std::memcpy(data, bytes.data(), bytes.size());
        return true;
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool QueryVersionString(const void* block, uint32_t blockSize, const char* subBlock, std::string& out) noexcept {
    try {
        if (!block || !subBlock) {
            SetLastError(kErrInvalidParameter);
            return false;
        }
        const auto* b = static_cast<const uint8_t*>(block);
        Node node;
        // The root node is checked against blockSize, and every later node against its parent's
        // end, so nothing is read beyond the buffer.
        if (!ParseNode(b, 0, blockSize, node)) {
            SetLastError(kErrBadExeFormat);
            return false;
        }
        std::string_view path(subBlock);
        while (!path.empty()) {
            // Leading and repeated backslashes are skipped, so "\\A\\\\B" finds the same node as
            // "A\\B". An empty path or a lone "\\" returns the root's own value.
            while (!path.empty() && path.front() == '\\')
                path.remove_prefix(1);
            if (path.empty())
                break;
            // find gives npos for the last key, and min turns that into the rest of the path.
            const size_t cut = std::min(path.find('\\'), path.size());
            std::u16string key;
            // Text that is not valid UTF-8 cannot match any key and is reported as not found.
            if (!Utf8ToUtf16(path.substr(0, cut), key)) {
                SetLastError(kErrTypeNotFound);
                return false;
            }
            path.remove_prefix(cut);
            // Find the child with that key; children follow each other, 32-bit aligned.
            bool found = false;
            size_t at = node.childrenAt;
            while (at < node.end) {
                Node child;
                // Each child is parsed against the parent's end, so a child can never reach beyond
                // its parent.
                if (!ParseNode(b, at, node.end, child)) {
                    SetLastError(kErrBadExeFormat);
                    return false;
                }
                if (KeyIs(b, child, key)) {
                    node = child;
                    found = true;
                    break;
                }
                // Siblings follow each other at 4-byte boundaries after the previous child's end.
                at = Align4(child.end);
            }
            if (!found) {
                SetLastError(kErrTypeNotFound);
                return false;
            }
        }
        std::u16string value;
        // Reads whole UTF-16 characters only: a trailing odd byte is ignored, and the string stops
        // at its first zero.
        for (size_t i = 0; i + 1 < node.valueBytes; i += 2) {
            const char16_t c = static_cast<char16_t>(U16(b, node.valueAt + i));
            if (c == 0)
                break;
            value.push_back(c);
        }
        // out is cleared before conversion, so an empty value yields an empty string and true.
        out.clear();
        if (!Utf16ToUtf8(value, out)) {
            SetLastError(kErrBadExeFormat);
            return false;
        }
        return true;
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

}  // namespace kvplat
