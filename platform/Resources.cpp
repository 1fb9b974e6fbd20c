// platform/Resources.cpp: resource trees of module files (".res" images in ELF modules,
// resource directories of PE files), data-file modules and the resource functions.
#include "platform/Resources.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Text.h"

struct kvplat::ResourceTag {
    uint16_t language;
    const uint8_t* data;
    uint32_t size;
};

namespace kvplat {
namespace {

constexpr uint32_t kErrResourceDataNotFound = 1812;
constexpr uint32_t kErrResourceTypeNotFound = 1813;
constexpr uint32_t kErrResourceNameNotFound = 1814;
constexpr uint32_t kErrResourceEnumUserStop = 15106;

// Bounds on what a resource tree may hold, so that a crafted file (directories that
// share their subdirectories) cannot make us build an enormous tree.
constexpr size_t kMaxResources = 1u << 18;
// Directory entries a PE resource tree may take to walk: every resource is one language
// entry below one name and one type entry. Directories that point at one another make a
// small file walk far more, and such a file is refused.
constexpr size_t kMaxDirectoryEntries = 3 * kMaxResources;
constexpr uint64_t kMaxFileSize = 1ull << 31;

// ------------------------------------------------------------------ the resource tree

// A type or name: an integer, or a text (UTF-16, as the image holds it).
struct ResId {
    bool isText = false;
    uint16_t ordinal = 0;
    std::u16string text;
};

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool SameText(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

bool Matches(const ResId& a, const ResId& b) {
    if (a.isText != b.isText) return false;
    return a.isText ? SameText(a.text, b.text) : a.ordinal == b.ordinal;
}

// Directory order: texts first, ascending by code unit, then integers ascending.
bool DirectoryLess(const ResId& a, const ResId& b) {
    if (a.isText != b.isText) return a.isText;
    return a.isText ? a.text < b.text : a.ordinal < b.ordinal;
}

struct NameNode {
    ResId id;
    std::vector<ResourceTag> languages;  // ascending language numbers
};
struct TypeNode {
    ResId id;
    std::vector<NameNode> names;
};

// A parsed resource tree. The leaves point into bytes, which never change after parsing.
struct Image {
    std::vector<uint8_t> bytes;
    std::vector<TypeNode> types;
};

struct DirectoryOrder {
    bool operator()(const ResId& a, const ResId& b) const { return DirectoryLess(a, b); }
};

// Collects the leaves of a tree and hands them out in directory order.
class TreeBuilder {
public:
    // Adds a leaf; a repeated (type, name, language) keeps the first. False when the
    // tree would grow past kMaxResources.
    bool Add(const ResId& type, const ResId& name, uint16_t language, const uint8_t* data, uint32_t size) {
        if (++mCount > kMaxResources) return false;
        mTree[type][name].emplace(language, ResourceTag{language, data, size});
        return true;
    }

    std::vector<TypeNode> Finish() {
        std::vector<TypeNode> types;
        for (auto& [typeId, names] : mTree) {
            TypeNode t{typeId, {}};
            for (auto& [nameId, languages] : names) {
                NameNode n{nameId, {}};
                for (auto& [language, leaf] : languages) n.languages.push_back(leaf);
                t.names.push_back(std::move(n));
            }
            types.push_back(std::move(t));
        }
        return types;
    }

private:
    std::map<ResId, std::map<ResId, std::map<uint16_t, ResourceTag>, DirectoryOrder>, DirectoryOrder> mTree;
    size_t mCount = 0;
};

// ------------------------------------------------------------------ reading bytes

uint16_t U16(const std::vector<uint8_t>& b, uint64_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, uint64_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint64_t U64(const std::vector<uint8_t>& b, uint64_t at) {
    return static_cast<uint64_t>(U32(b, at)) | (static_cast<uint64_t>(U32(b, at + 4)) << 32);
}
// True when [at, at + count) lies within [0, limit).
bool Within(uint64_t at, uint64_t count, uint64_t limit) { return at <= limit && count <= limit - at; }

// ------------------------------------------------------------------ .res images

// A type or name of a .res entry header, within [at, end): 0xFFFF and a number, or a
// zero-terminated UTF-16 text. Returns the offset after it, 0 when malformed.
uint64_t ReadResHeaderId(const std::vector<uint8_t>& b, uint64_t at, uint64_t end, ResId& id) {
    if (!Within(at, 2, end)) return 0;
    if (U16(b, at) == 0xFFFF) {
        if (!Within(at, 4, end)) return 0;
        id.isText = false;
        id.ordinal = U16(b, at + 2);
        return at + 4;
    }
    id.isText = true;
    id.text.clear();
    for (uint64_t p = at; Within(p, 2, end); p += 2) {
        const char16_t c = U16(b, p);
        if (c == 0) return p + 2;
        id.text.push_back(c);
    }
    return 0;
}

// Parses a ".res" image: a sequence of entries, each a header (data size, header size,
// type, name, then data version, memory flags, language, version, characteristics) and
// its data, each padded to 4 bytes. The first entry of a file is an empty one.
bool ParseResImage(const std::vector<uint8_t>& b, uint64_t begin, uint64_t end, TreeBuilder& tree) {
    uint64_t pos = begin;
    while (pos < end) {
        if (!Within(pos, 8, end)) {
            // Trailing padding is tolerated, anything else is not.
            for (uint64_t p = pos; p < end; ++p)
                if (b[p] != 0) return false;
            return true;
        }
        const uint64_t dataSize = U32(b, pos);
        const uint64_t headerSize = U32(b, pos + 4);
        if (headerSize < 8 + 4 + 16 || !Within(pos, headerSize, end)) return false;
        const uint64_t headerEnd = pos + headerSize;
        if (!Within(headerEnd, dataSize, end)) return false;
        ResId type, name;
        uint64_t p = ReadResHeaderId(b, pos + 8, headerEnd, type);
        if (p == 0) return false;
        p = ReadResHeaderId(b, p, headerEnd, name);
        if (p == 0) return false;
        p = pos + ((p - pos + 3) & ~uint64_t(3));
        if (!Within(p, 16, headerEnd)) return false;
        const uint16_t language = U16(b, p + 6);
        const bool emptyEntry = !type.isText && type.ordinal == 0;
        if (!emptyEntry &&
            !tree.Add(type, name, language, b.data() + headerEnd, static_cast<uint32_t>(dataSize)))
            return false;
        pos = headerEnd + dataSize;
        pos = begin + ((pos - begin + 3) & ~uint64_t(3));
    }
    return true;
}

// ------------------------------------------------------------------ ELF modules

enum class SectionResult { Found, Absent, Malformed };

// Finds the section ".rsrc" of a little-endian ELF file (32- or 64-bit).
SectionResult FindElfResourceSection(const std::vector<uint8_t>& b, uint64_t& offset, uint64_t& size) {
    const uint64_t n = b.size();
    if (n < 0x40) return SectionResult::Malformed;
    const bool is64 = b[4] == 2;
    if ((b[4] != 1 && b[4] != 2) || b[5] != 1) return SectionResult::Malformed;
    const uint64_t shoff = is64 ? U64(b, 0x28) : U32(b, 0x20);
    const uint16_t shentsize = U16(b, is64 ? 0x3A : 0x2E);
    const uint16_t shnum = U16(b, is64 ? 0x3C : 0x30);
    const uint16_t shstrndx = U16(b, is64 ? 0x3E : 0x32);
    const uint64_t minEntry = is64 ? 64 : 40;
    if (shnum == 0 || shoff == 0) return SectionResult::Absent;
    if (shentsize < minEntry || shstrndx >= shnum) return SectionResult::Malformed;
    if (!Within(shoff, static_cast<uint64_t>(shnum) * shentsize, n)) return SectionResult::Malformed;
    auto sectionOffset = [&](uint64_t h) { return is64 ? U64(b, h + 0x18) : U32(b, h + 0x10); };
    auto sectionSize = [&](uint64_t h) { return is64 ? U64(b, h + 0x20) : U32(b, h + 0x14); };
    const uint64_t strHeader = shoff + static_cast<uint64_t>(shstrndx) * shentsize;
    const uint64_t strOff = sectionOffset(strHeader), strSize = sectionSize(strHeader);
    if (!Within(strOff, strSize, n)) return SectionResult::Malformed;
    static const char kName[] = ".rsrc";
    for (uint16_t i = 0; i < shnum; ++i) {
        const uint64_t h = shoff + static_cast<uint64_t>(i) * shentsize;
        const uint64_t nameAt = U32(b, h);
        if (!Within(nameAt, sizeof kName, strSize)) continue;
        if (std::memcmp(b.data() + strOff + nameAt, kName, sizeof kName) != 0) continue;
        const uint32_t type = U32(b, h + 4);
        offset = sectionOffset(h);
        size = sectionSize(h);
        if (type == 8 /* no bits in the file */ || !Within(offset, size, n)) return SectionResult::Malformed;
        return SectionResult::Found;
    }
    return SectionResult::Absent;
}

// ------------------------------------------------------------------ PE files

struct PeSection {
    uint64_t va, virtualSize, rawSize, rawOffset;
};

class PeReader {
public:
    explicit PeReader(const std::vector<uint8_t>& b) : b(b) {}

    // The file offset of an address of the image and how many bytes of the file follow
    // it within its section; false when no section holds it in the file.
    bool Map(uint64_t rva, uint64_t& fileOffset, uint64_t& available) const {
        for (const auto& s : sections) {
            if (rva < s.va || rva - s.va >= s.rawSize) continue;
            const uint64_t rawEnd = std::min<uint64_t>(s.rawOffset + s.rawSize, b.size());
            fileOffset = s.rawOffset + (rva - s.va);
            if (fileOffset >= rawEnd) return false;
            available = rawEnd - fileOffset;
            return true;
        }
        return false;
    }

    SectionResult Parse(TreeBuilder& tree) {
        const uint64_t n = b.size();
        if (n < 0x40 || b[0] != 'M' || b[1] != 'Z') return SectionResult::Malformed;
        const uint64_t pe = U32(b, 0x3C);
        if (!Within(pe, 24, n) || std::memcmp(b.data() + pe, "PE\0\0", 4) != 0) return SectionResult::Malformed;
        const uint16_t sectionCount = U16(b, pe + 6);
        const uint16_t optSize = U16(b, pe + 20);
        const uint64_t opt = pe + 24;
        if (!Within(opt, optSize, n) || optSize < 2) return SectionResult::Malformed;
        const uint16_t magic = U16(b, opt);
        uint64_t countAt, dirs;
        if (magic == 0x10B) {
            countAt = 92;
            dirs = 96;
        } else if (magic == 0x20B) {
            countAt = 108;
            dirs = 112;
        } else {
            return SectionResult::Malformed;
        }
        const uint64_t table = opt + optSize;
        if (!Within(table, static_cast<uint64_t>(sectionCount) * 40, n)) return SectionResult::Malformed;
        for (uint16_t i = 0; i < sectionCount; ++i) {
            const uint64_t s = table + static_cast<uint64_t>(i) * 40;
            sections.push_back(PeSection{U32(b, s + 12), U32(b, s + 8), U32(b, s + 16), U32(b, s + 20)});
        }
        if (optSize < countAt + 4 || U32(b, opt + countAt) <= 2 || optSize < dirs + 3 * 8) return SectionResult::Absent;
        const uint64_t rsrcRva = U32(b, opt + dirs + 16);
        if (rsrcRva == 0) return SectionResult::Absent;
        if (!Map(rsrcRva, rootOffset, rootLimit)) return SectionResult::Malformed;
        rootLimit += rootOffset;
        return Directory(0, 0, ResId(), ResId(), tree) ? SectionResult::Found : SectionResult::Malformed;
    }

private:
    // An entry's type or name: a number, or (high bit) a counted UTF-16 text at an offset
    // from the start of the resource directory.
    bool EntryId(uint32_t field, ResId& id) const {
        if (!(field & 0x80000000u)) {
            id.isText = false;
            id.ordinal = static_cast<uint16_t>(field);
            return true;
        }
        const uint64_t at = rootOffset + (field & 0x7FFFFFFFu);
        if (!Within(at, 2, rootLimit)) return false;
        const uint64_t length = U16(b, at);
        if (!Within(at + 2, length * 2, rootLimit)) return false;
        id.isText = true;
        id.text.clear();
        for (uint64_t i = 0; i < length; ++i) id.text.push_back(U16(b, at + 2 + i * 2));
        return true;
    }

    // One directory of level 0 (types), 1 (names) or 2 (languages).
    bool Directory(uint64_t relative, int level, const ResId& type, const ResId& name, TreeBuilder& tree) {
        const uint64_t at = rootOffset + relative;
        if (!Within(at, 16, rootLimit)) return false;
        const uint64_t count = static_cast<uint64_t>(U16(b, at + 12)) + U16(b, at + 14);
        if (!Within(at + 16, count * 8, rootLimit)) return false;
        if (count > kMaxDirectoryEntries - entriesWalked) return false;
        entriesWalked += count;
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t e = at + 16 + i * 8;
            const uint32_t idField = U32(b, e);
            const uint32_t dataField = U32(b, e + 4);
            const bool subdirectory = (dataField & 0x80000000u) != 0;
            if (level < 2) {
                ResId id;
                if (!subdirectory || !EntryId(idField, id)) return false;
                const bool ok = level == 0 ? Directory(dataField & 0x7FFFFFFFu, 1, id, name, tree)
                                           : Directory(dataField & 0x7FFFFFFFu, 2, type, id, tree);
                if (!ok) return false;
                continue;
            }
            if (subdirectory) return false;
            const uint64_t leaf = rootOffset + dataField;
            if (!Within(leaf, 16, rootLimit)) return false;
            const uint64_t dataRva = U32(b, leaf);
            const uint64_t size = U32(b, leaf + 4);
            uint64_t offset = 0, available = 0;
            if (size > 0 && (!Map(dataRva, offset, available) || size > available)) return false;
            if (size == 0 && !Map(dataRva, offset, available)) offset = 0;
            if (!tree.Add(type, name, static_cast<uint16_t>(idField), b.data() + offset, static_cast<uint32_t>(size)))
                return false;
        }
        return true;
    }

    const std::vector<uint8_t>& b;
    std::vector<PeSection> sections;
    uint64_t rootOffset = 0, rootLimit = 0;
    uint64_t entriesWalked = 0;  // bounded by kMaxDirectoryEntries
};

// ------------------------------------------------------------------ module files

// Reads a module file and parses its resource tree. Returns 0 or a Windows error.
uint32_t LoadImageFromFile(const std::string& hostPath, std::shared_ptr<Image>& out) {
    std::error_code ec;
    const auto status = std::filesystem::status(hostPath, ec);
    if (ec || !std::filesystem::exists(status)) return kErrModNotFound;
    if (std::filesystem::is_directory(status)) return kErrAccessDenied;
    const auto size = std::filesystem::file_size(hostPath, ec);
    if (ec) return kErrAccessDenied;
    if (size > kMaxFileSize) return kErrNotEnoughMemory;
    auto image = std::make_shared<Image>();
    image->bytes.resize(static_cast<size_t>(size));
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return kErrAccessDenied;
    if (size > 0 && !in.read(reinterpret_cast<char*>(image->bytes.data()), static_cast<std::streamsize>(size)))
        return kErrAccessDenied;
    const auto& b = image->bytes;
    TreeBuilder tree;
    if (b.size() >= 4 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F') {
        uint64_t offset = 0, length = 0;
        switch (FindElfResourceSection(b, offset, length)) {
            case SectionResult::Malformed:
                return kErrBadExeFormat;
            case SectionResult::Absent:
                break;
            case SectionResult::Found:
                if (!ParseResImage(b, offset, offset + length, tree)) return kErrBadExeFormat;
                break;
        }
    } else if (b.size() >= 2 && b[0] == 'M' && b[1] == 'Z') {
        if (PeReader(b).Parse(tree) == SectionResult::Malformed) return kErrBadExeFormat;
    } else {
        return kErrBadExeFormat;
    }
    image->types = tree.Finish();
    out = std::move(image);
    return kErrSuccess;
}

// ------------------------------------------------------------------ module tables

struct DataFile {
    std::shared_ptr<Image> image;
};

struct LoadedModule {
    std::string hostPath;
    std::shared_ptr<Image> image;
};

std::mutex& TableMutex() {
    static std::mutex m;
    return m;
}
// Live data-file handles (their address without the low bit) and their images.
std::map<uintptr_t, std::unique_ptr<DataFile>>& DataFiles() {
    static auto* m = new std::map<uintptr_t, std::unique_ptr<DataFile>>;
    return *m;
}
// The resources of loaded modules, read on first use. An image replaced because its
// handle now names another module is kept, so that handles into it stay valid.
std::map<ModuleHandle, LoadedModule>& LoadedModules() {
    static auto* m = new std::map<ModuleHandle, LoadedModule>;
    return *m;
}
std::vector<std::shared_ptr<Image>>& RetiredImages() {
    static auto* v = new std::vector<std::shared_ptr<Image>>;
    return *v;
}

// The resource tree of a module or data-file handle; null with the last error set.
std::shared_ptr<Image> ImageOf(ModuleHandle module) {
    const auto value = reinterpret_cast<uintptr_t>(module);
    if (value & 1) {
        std::lock_guard<std::mutex> lock(TableMutex());
        auto it = DataFiles().find(value & ~uintptr_t(1));
        if (it == DataFiles().end()) {
            SetLastError(kErrModNotFound);
            return nullptr;
        }
        return it->second->image;
    }
    std::string path = GetModuleHostPath(module);
    if (path.empty()) {
        SetLastError(kErrModNotFound);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(TableMutex());
    auto& table = LoadedModules();
    auto it = table.find(module);
    if (it != table.end() && it->second.hostPath == path) return it->second.image;
    std::shared_ptr<Image> image;
    const uint32_t error = LoadImageFromFile(path, image);
    if (error != kErrSuccess) {
        SetLastError(error);
        return nullptr;
    }
    if (it != table.end()) RetiredImages().push_back(it->second.image);
    table[module] = LoadedModule{path, image};
    return image;
}

// An argument naming a type or a resource: an integer, "#" and a number, or a text.
bool ParseIdArgument(const char* p, ResId& id) {
    if (IsIntResource(p)) {
        id.isText = false;
        id.ordinal = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
        return true;
    }
    if (p[0] == '#' && p[1] != 0) {
        uint32_t value = 0;
        const char* q = p + 1;
        for (; *q >= '0' && *q <= '9' && value <= 0xFFFF; ++q) value = value * 10 + static_cast<uint32_t>(*q - '0');
        if (*q == 0 && value <= 0xFFFF) {
            id.isText = false;
            id.ordinal = static_cast<uint16_t>(value);
            return true;
        }
    }
    id.isText = true;
    Utf8ToUtf16(p, id.text);
    return true;
}

// Neutral, else US English, else the lowest language number (the list is ascending).
const ResourceTag* PickLanguage(const std::vector<ResourceTag>& languages) {
    for (uint16_t wanted : {uint16_t(0), uint16_t(0x409)})
        for (const auto& leaf : languages)
            if (leaf.language == wanted) return &leaf;
    return &languages.front();
}

const TypeNode* FindType(const Image& image, const ResId& type) {
    for (const auto& t : image.types)
        if (Matches(t.id, type)) return &t;
    return nullptr;
}

// The text handed to an enumeration callback: the text in UTF-8, or the integer.
const char* CallbackId(const ResId& id, std::string& storage) {
    if (!id.isText) return MakeIntResource(id.ordinal);
    Utf16ToUtf8(id.text, storage);
    return storage.c_str();
}

std::string ListingId(const ResId& id) {
    if (!id.isText) return "#" + std::to_string(id.ordinal);
    std::string s;
    Utf16ToUtf8(id.text, s);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------- data files

ModuleHandle LoadDataFileModuleAtHostPath(const char* hostPath) noexcept {
    try {
        if (!hostPath || !*hostPath) {
            SetLastError(kErrInvalidParameter);
            return nullptr;
        }
        std::shared_ptr<Image> image;
        const uint32_t error = LoadImageFromFile(hostPath, image);
        if (error != kErrSuccess) {
            SetLastError(error);
            return nullptr;
        }
        auto file = std::make_unique<DataFile>();
        file->image = std::move(image);
        const auto key = reinterpret_cast<uintptr_t>(file.get());
        std::lock_guard<std::mutex> lock(TableMutex());
        DataFiles()[key] = std::move(file);
        return reinterpret_cast<ModuleHandle>(key | 1);
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

ModuleHandle LoadDataFileModule(const char* windowsPath) noexcept {
    try {
        if (!windowsPath || !*windowsPath) {
            SetLastError(kErrInvalidParameter);
            return nullptr;
        }
        std::u16string wide;
        if (!Utf8ToUtf16(windowsPath, wide)) {
            SetLastError(kErrNoUnicodeTranslation);
            return nullptr;
        }
        std::string host;
        const uint32_t error = ToHostPath(wide, host);
        if (error != kErrSuccess) {
            SetLastError(error);
            return nullptr;
        }
        return LoadDataFileModuleAtHostPath(host.c_str());
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

bool FreeDataFileModule(ModuleHandle handle) noexcept {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    std::unique_ptr<DataFile> dropped;
    {
        std::lock_guard<std::mutex> lock(TableMutex());
        auto it = (value & 1) ? DataFiles().find(value & ~uintptr_t(1)) : DataFiles().end();
        if (it == DataFiles().end()) {
            SetLastError(kErrInvalidHandle);
            return false;
        }
        dropped = std::move(it->second);
        DataFiles().erase(it);
    }
    return true;
}

bool IsDataFileModule(ModuleHandle handle) noexcept {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if (!(value & 1)) return false;
    std::lock_guard<std::mutex> lock(TableMutex());
    return DataFiles().count(value & ~uintptr_t(1)) != 0;
}

// ---------------------------------------------------------------------- resources

// The resource image of a module that has resources; null (with the last error set) for a
// module that is none or holds no resources.
static std::shared_ptr<Image> ImageWithResources(ModuleHandle module) {
    auto image = ImageOf(module);
    if (image && image->types.empty()) {
        SetLastError(kErrResourceDataNotFound);
        return nullptr;
    }
    return image;
}

ResourceHandle FindResource(ModuleHandle module, const char* name, const char* type) noexcept {
    try {
        if (!name || !type) {
            SetLastError(kErrInvalidParameter);
            return nullptr;
        }
        auto image = ImageWithResources(module);
        if (!image) return nullptr;
        ResId typeId, nameId;
        ParseIdArgument(type, typeId);
        ParseIdArgument(name, nameId);
        const TypeNode* t = FindType(*image, typeId);
        if (!t) {
            SetLastError(kErrResourceTypeNotFound);
            return nullptr;
        }
        for (const auto& n : t->names)
            if (Matches(n.id, nameId) && !n.languages.empty()) return PickLanguage(n.languages);
        SetLastError(kErrResourceNameNotFound);
        return nullptr;
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

const void* LoadResource(ModuleHandle module, ResourceHandle resource) noexcept {
    if (!resource) {
        SetLastError(kErrInvalidHandle);
        return nullptr;
    }
    return resource->data;
}

uint32_t SizeofResource(ModuleHandle module, ResourceHandle resource) noexcept {
    if (!resource) {
        SetLastError(kErrInvalidHandle);
        return 0;
    }
    return resource->size;
}

bool EnumResourceTypes(ModuleHandle module, EnumResTypeProc proc, intptr_t param) noexcept {
    try {
        if (!proc) {
            SetLastError(kErrInvalidParameter);
            return false;
        }
        auto image = ImageWithResources(module);
        if (!image) return false;
        std::string storage;
        for (const auto& t : image->types) {
            if (!proc(module, CallbackId(t.id, storage), param)) {
                SetLastError(kErrResourceEnumUserStop);
                return false;
            }
        }
        return true;
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool EnumResourceNames(ModuleHandle module, const char* type, EnumResNameProc proc, intptr_t param) noexcept {
    try {
        if (!proc || !type) {
            SetLastError(kErrInvalidParameter);
            return false;
        }
        auto image = ImageWithResources(module);
        if (!image) return false;
        ResId typeId;
        ParseIdArgument(type, typeId);
        const TypeNode* t = FindType(*image, typeId);
        if (!t) {
            SetLastError(kErrResourceTypeNotFound);
            return false;
        }
        std::string typeStorage, nameStorage;
        const char* typeArg = CallbackId(t->id, typeStorage);
        for (const auto& n : t->names) {
            if (!proc(module, typeArg, CallbackId(n.id, nameStorage), param)) {
                SetLastError(kErrResourceEnumUserStop);
                return false;
            }
        }
        return true;
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool UpdateResource(void* update, const char* type, const char* name, uint16_t language, const void* data,
                    uint32_t size) noexcept {
    SetLastError(kErrInvalidHandle);
    return false;
}

uint32_t ListModuleResources(const char* hostPath, std::vector<ResourceListing>& out) {
    std::shared_ptr<Image> image;
    const uint32_t error = LoadImageFromFile(hostPath ? hostPath : "", image);
    if (error != kErrSuccess) return error;
    for (const auto& t : image->types)
        for (const auto& n : t.names)
            for (const auto& leaf : n.languages)
                out.push_back(ResourceListing{ListingId(t.id), ListingId(n.id), leaf.language,
                                              std::vector<uint8_t>(leaf.data, leaf.data + leaf.size)});
    return kErrSuccess;
}

}  // namespace kvplat
