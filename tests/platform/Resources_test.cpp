// Tests of the platform layer's module resources: ELF modules with a ".rsrc" section,
// PE files read as data files, and files whose resource data are damaged.
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvplat;
namespace fs = std::filesystem;

// Fixtures built for these tests live here: kElf and kPe hold the same resources in the two module
// formats, and kNoResources is expected to hold none, as ModuleWithoutResources checks.
const std::string kDir = KV_TEST_MODULES_DIR;
const std::string kElf = kDir + "/ResModule.dll";
const std::string kPe = kDir + "/ResModulePE.dll";
const std::string kNoResources = kDir + "/PlatformTestModule.dll";

// Reads the whole file into memory; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Truncates before writing, so tests that reuse one path in each loop round load only the bytes of
// that round.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ResourceText(ModuleHandle m, const char* name, const char* type) {
    ResourceHandle r = FindResource(m, name, type);
    if (!r) return "<none:" + std::to_string(GetLastError()) + ">";
    const void* p = LockResource(LoadResource(m, r));
    return std::string(static_cast<const char*>(p), SizeofResource(m, r));
}

// Enumeration callback: param carries the address of a std::vector<std::string>, and integer ids
// are written as "#n", the same form FindResource accepts as a name or type. Returning true keeps
// the enumeration going.
bool CollectType(ModuleHandle, const char* type, intptr_t param) {
    auto* out = reinterpret_cast<std::vector<std::string>*>(param);
    out->push_back(IsIntResource(type) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(type)) : std::string(type));
    return true;
}
bool CollectName(ModuleHandle, const char*, const char* name, intptr_t param) {
    auto* out = reinterpret_cast<std::vector<std::string>*>(param);
    out->push_back(IsIntResource(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : std::string(name));
    return true;
}
// Returning false ends the enumeration after the first type; FindLoadAndEnumerate expects the
// enumeration then to fail with 15106.
bool StopAtOnce(ModuleHandle, const char*, intptr_t) { return false; }

// Both module kinds hold the same resources; every lookup must agree.
class ModuleResources : public ::testing::TestWithParam<std::string> {};

// Runs once for each fixture format, and every expectation below must hold for both, including the
// order in which types and names are enumerated.
TEST_P(ModuleResources, FindLoadAndEnumerate) {
    ModuleHandle m = LoadDataFileModuleAtHostPath(GetParam().c_str());
    ASSERT_NE(m, nullptr) << GetLastError();
    EXPECT_TRUE(IsDataFileModule(m));
    // Each handle that LoadDataFileModuleAtHostPath returns must have its low bit set.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m) & 1, 1u);

    // Names and types match without regard to case, and a text such as "#1001" finds integer id
    // 1001, while the text "10" does not find integer type 10. 65535 is the largest 16-bit id. A
    // missing name gives 1814 and a missing type gives 1813.
    struct Case {
        const char* label;
        const char* name;
        const char* type;
        std::string expected;
    } cases[] = {
        {"integer name", MakeIntResource(1000), "XML", "<Root a=\"1\"/>"},
        {"type in other case", MakeIntResource(1000), "xml", "<Root a=\"1\"/>"},
        {"name as #number", "#1001", "XML", "second"},
        {"65535", MakeIntResource(65535), "XML", "minus one"},
        {"text name", "TEXTNAME", "XML", "named"},
        {"text name in other case", "textname", "XML", "named"},
        {"integer type", MakeIntResource(7), MakeIntResource(10), "rc7"},
        {"integer type as #10", MakeIntResource(7), "#10", "rc7"},
        {"missing name", MakeIntResource(999), "XML", "<none:1814>"},
        {"missing type", MakeIntResource(1000), "PNG_", "<none:1813>"},
        {"integer type is no text type", MakeIntResource(7), "10", "<none:1813>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ResourceText(m, c.name, c.type), c.expected);
    }

    // Text-named entries come before integer ones, and integer ids come in ascending order:
    // TEXTNAME, then 1000, 1001, 65535.
    std::vector<std::string> types;
    ASSERT_TRUE(EnumResourceTypes(m, CollectType, reinterpret_cast<intptr_t>(&types)));
    EXPECT_EQ(types, (std::vector<std::string>{"ANICURSORS", "XML", "#10"}));

    std::vector<std::string> names;
    ASSERT_TRUE(EnumResourceNames(m, "XML", CollectName, reinterpret_cast<intptr_t>(&names)));
    EXPECT_EQ(names, (std::vector<std::string>{"TEXTNAME", "#1000", "#1001", "#65535"}));

    // Clearing the error first proves that 1813 comes from this call and not from an earlier
    // lookup.
    names.clear();
    SetLastError(0);
    // A missing type fails before any callback runs, so names stays empty.
    EXPECT_FALSE(EnumResourceNames(m, "PNG_", CollectName, reinterpret_cast<intptr_t>(&names)));
    EXPECT_EQ(GetLastError(), 1813u);
    EXPECT_TRUE(names.empty());

    EXPECT_FALSE(EnumResourceTypes(m, StopAtOnce, 0));
    EXPECT_EQ(GetLastError(), 15106u);

    // After the free the handle is unknown: lookups fail with kErrModNotFound, and a second free
    // is reported with kErrInvalidHandle rather than ignored.
    EXPECT_TRUE(FreeDataFileModule(m));
    EXPECT_FALSE(IsDataFileModule(m));
    EXPECT_EQ(FindResource(m, MakeIntResource(1000), "XML"), nullptr);
    EXPECT_EQ(GetLastError(), kErrModNotFound);
    EXPECT_FALSE(FreeDataFileModule(m));
    EXPECT_EQ(GetLastError(), kErrInvalidHandle);
}

// Test names may not hold the slashes of a path, so the generator names the two instances by their
// index.
INSTANTIATE_TEST_SUITE_P(Platform, ModuleResources, ::testing::Values(kElf, kPe),
                         [](const auto& info) { return info.index == 0 ? std::string("Elf") : std::string("Pe"); });

// Loads the ELF fixture as a module rather than as a data file; its resources are still found, and
// it is released with FreeLibrary, not FreeDataFileModule.
TEST(PlatformResources, LoadedModuleReadsItsOwnSection) {
    ModuleHandle m = LoadModuleAtHostPath(kElf.c_str());
    ASSERT_NE(m, nullptr) << GetLastError();
    EXPECT_EQ(ResourceText(m, MakeIntResource(1000), "XML"), "<Root a=\"1\"/>");
    EXPECT_EQ(ResourceText(m, "TEXTNAME", "XML"), "named");
    EXPECT_TRUE(FreeLibrary(m));
}

// A module with no resource section still loads as a data file; lookups and enumeration then fail
// with 1812, not with the 1813 of a missing type.
TEST(PlatformResources, ModuleWithoutResources) {
    ModuleHandle m = LoadDataFileModuleAtHostPath(kNoResources.c_str());
    ASSERT_NE(m, nullptr) << GetLastError();
    EXPECT_EQ(FindResource(m, MakeIntResource(1), "XML"), nullptr);
    EXPECT_EQ(GetLastError(), 1812u);
    std::vector<std::string> types;
    EXPECT_FALSE(EnumResourceTypes(m, CollectType, reinterpret_cast<intptr_t>(&types)));
    EXPECT_EQ(GetLastError(), 1812u);
    EXPECT_TRUE(FreeDataFileModule(m));
}

// Each case clears the error first, so the code checked is the one this load set: a missing path,
// a folder, and a five-byte file that is no module.
TEST(PlatformResources, FilesThatAreNoModules) {
    kvtest::TempDir tmp;
    const std::string text = tmp.str() + "/text.dll";
    WriteAll(text, {'h', 'e', 'l', 'l', 'o'});
    struct Case {
        const char* label;
        std::string path;
        uint32_t error;
    } cases[] = {
        {"missing", tmp.str() + "/missing.dll", kErrModNotFound},
        {"folder", tmp.str(), kErrAccessDenied},
        {"text", text, kErrBadExeFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetLastError(0);
        EXPECT_EQ(LoadDataFileModuleAtHostPath(c.path.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// A null update handle is refused with kErrInvalidHandle.
TEST(PlatformResources, UpdateWithoutUpdateHandleFails) {
    EXPECT_FALSE(UpdateResource(nullptr, "XML", MakeIntResource(1), 0, "x", 1));
    EXPECT_EQ(GetLastError(), kErrInvalidHandle);
}

// Offsets of the PE fixture's resource directory, found the way a reader finds them.
struct PeLayout {
    // Zero means not found; a PE resource directory cannot lie at offset zero, where the DOS
    // header is.
    uint64_t rsrc = 0;  // file offset of the resource directory
};
// Follows the PE headers as stored, little-endian. The word at 0x3C leads to the "PE" signature,
// the optional header starts 24 bytes later, and the section table follows it by the size stored
// at pe + 20. The resource entry is data directory 2, at opt + 112 + 16 in a PE32+ optional
// header. With MakePe's values, RVA 0x1000 in a section at address 0x1000 whose data are stored
// from 0x200 gives file offset 0x200.
PeLayout FindPeLayout(const std::vector<uint8_t>& b) {
    auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    const size_t pe = u32(0x3C), opt = pe + 24;
    const size_t table = opt + u16(pe + 20);
    const uint32_t rva = u32(opt + 112 + 16);
    // Section headers are 40 bytes each, counted by the 16-bit field at pe + 6; +12 is the
    // section's address, +16 its size in memory and +20 where its data start in the file.
    for (size_t i = 0; i < u16(pe + 6); ++i) {
        const size_t s = table + i * 40;
        if (rva >= u32(s + 12) && rva < u32(s + 12) + u32(s + 16)) return PeLayout{u32(s + 20) + (rva - u32(s + 12))};
    }
    return PeLayout{};
}

// Each case overwrites one little-endian 32-bit word in a copy of the good file, and that one
// change alone must make the load fail with kErrBadExeFormat.
TEST(PlatformResources, DamagedPeDirectoriesAreRefused) {
    const auto good = ReadAll(kPe);
    ASSERT_GT(good.size(), 0x200u);
    const PeLayout layout = FindPeLayout(good);
    ASSERT_NE(layout.rsrc, 0u);
    const size_t rsrc = static_cast<size_t>(layout.rsrc);  // an offset inside the file
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    kvtest::TempDir tmp;
    // 0x3C is the PE header offset. rsrc + 12 holds the named and numbered entry counts, so
    // 0xFFFFFFFF sets both to 65535. rsrc + 16 and rsrc + 20 are the first entry's name and offset
    // words, and 0xFFFFFFF0 sets the high bit that marks a text name or a subdirectory while
    // pointing far past the file.
    struct Case {
        const char* label;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"header offset past the end", 0x3C, 0x7FFFFFF0},
        {"type entry count huge", rsrc + 12, 0xFFFFFFFF},
        {"subdirectory offset past the end", rsrc + 16 + 4, 0xFFFFFFF0},
        {"text name offset past the end", rsrc + 16, 0xFFFFFFF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh copy each round, so only one field is damaged at a time.
        auto bad = good;
        put32(bad, c.at, c.value);
        const std::string path = tmp.str() + "/bad.dll";
        WriteAll(path, bad);
        SetLastError(0);
        EXPECT_EQ(LoadDataFileModuleAtHostPath(path.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), kErrBadExeFormat);
    }
    // A truncated file loses its resource data.
    auto cut = std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(layout.rsrc + 24));
    WriteAll(tmp.str() + "/cut.dll", cut);
    EXPECT_EQ(LoadDataFileModuleAtHostPath((tmp.str() + "/cut.dll").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), kErrBadExeFormat);
}

// A PE32+ file of one section, ".rsrc", holding the given resource data.
std::vector<uint8_t> MakePe(const std::vector<uint8_t>& rsrc) {
    // Headers fill the first 0x200 bytes and the resource data follow them; the section table ends
    // at 0x170, inside that space.
    std::vector<uint8_t> b(0x200 + rsrc.size());
    auto put16 = [&](size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    // The DOS header needs only its signature and, at 0x3C, the offset 0x40 of the PE signature;
    // the file header follows at 0x44.
    b[0] = 'M', b[1] = 'Z';
    put32(0x3C, 0x40);
    std::memcpy(&b[0x40], "PE\0\0", 4);
    put16(0x44, 0x8664);  // machine
    put16(0x46, 1);       // sections
    put16(0x54, 240);     // optional header size
    const size_t opt = 0x58;
    // 0x20B marks a PE32+ optional header, whose data directories begin at offset 112; resources
    // are directory 2, 16 bytes in.
    put16(opt, 0x20B);
    put32(opt + 108, 16);                                      // data directories
    put32(opt + 112 + 16, 0x1000);                             // resources: address
    put32(opt + 112 + 20, static_cast<uint32_t>(rsrc.size())); // and size
    // The section maps address 0x1000 to file offset 0x200, so the resource directory's address
    // resolves to the copied data.
    const size_t section = opt + 240;
    std::memcpy(&b[section], ".rsrc", 5);
    put32(section + 8, static_cast<uint32_t>(rsrc.size()));
    put32(section + 12, 0x1000);
    put32(section + 16, static_cast<uint32_t>(rsrc.size()));
    put32(section + 20, 0x200);
    std::copy(rsrc.begin(), rsrc.end(), b.begin() + 0x200);
    return b;
}

// Resource directories that point at one another: n types that all lead to one name
// directory of n entries, which all lead to one empty language directory. A small file
// so made walks n * n entries; past what any real resource tree needs it is refused.
TEST(PlatformResources, DirectoriesThatShareEntriesAreBounded) {
    // Builds three directories back to back: types at 0, names at 16 + 8n and languages at twice
    // that, each one a 16-byte header followed by 8-byte entries. For n = 4 the names start at 48
    // and the languages at 96, 112 bytes in all. For n = 60000 they start at 480016 and 960032,
    // still under 1 MiB, yet a walk visits 60000 * 60000 entries.
    auto directories = [](uint32_t n) {
        std::vector<uint8_t> r;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) r.push_back(uint8_t(v >> (8 * i)));
        };
        auto header = [&](uint32_t entries) {
            for (int i = 0; i < 3; ++i) put32(0);
            // n must fit the 16-bit count, which 60000 does.
            put32(entries << 16);  // no named entries, then the numbered ones
        };
        const uint32_t names = 16 + 8 * n, languages = names + 16 + 8 * n;
        header(n);
        // Each entry holds id i + 1 and an offset with the high bit set, which marks a
        // subdirectory; all n entries point at the same one.
        for (uint32_t i = 0; i < n; ++i) put32(i + 1), put32(0x80000000u | names);
        header(n);
        for (uint32_t i = 0; i < n; ++i) put32(i + 1), put32(0x80000000u | languages);
        header(0);
        return r;
    };
    kvtest::TempDir tmp;
    struct Case {
        uint32_t n;
        bool loads;
    } cases[] = {{4, true}, {60000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const std::string path = tmp.str() + "/shared.dll";
        WriteAll(path, MakePe(directories(c.n)));
        // Keeps the file small, so a refusal can come only from the bound on the walk, not from
        // the file's size.
        ASSERT_LT(fs::file_size(path), 1u << 20);
        SetLastError(0);
        ModuleHandle m = LoadDataFileModuleAtHostPath(path.c_str());
        EXPECT_EQ(m != nullptr, c.loads);
        if (m)
            EXPECT_TRUE(FreeDataFileModule(m));
        else
            EXPECT_EQ(GetLastError(), kErrBadExeFormat);
    }
}

// Every byte of the resource data, and of the headers that lead to it, changed at random:
// the reader either refuses the file or reads only within it (the sanitizer build checks).
TEST(PlatformResources, RandomDamageNeverReadsOutside) {
    kvtest::TempDir tmp;
    // A fixed seed makes every run damage the files the same way, so a failure can be repeated.
    std::mt19937 random(1234);
    for (const std::string& source : {kPe, kElf}) {
        SCOPED_TRACE(source);
        const auto good = ReadAll(source);
        for (int round = 0; round < 200; ++round) {
            auto bad = good;
            // Each round gives four bytes anywhere in the file random values.
            for (int k = 0; k < 4; ++k) bad[random() % bad.size()] = uint8_t(random());
            const std::string path = tmp.str() + "/fuzz.dll";
            WriteAll(path, bad);
            ModuleHandle m = LoadDataFileModuleAtHostPath(path.c_str());
            // A refused file passes; only files that load are walked.
            if (!m) continue;
            std::vector<std::string> types;
            // Results are not checked: whatever the enumerations deliver is looked up and read.
            EnumResourceTypes(m, CollectType, reinterpret_cast<intptr_t>(&types));
            for (const auto& t : types) {
                // "#n" strings from CollectType are turned back into integer ids; text types are
                // passed as they are.
                const char* type = t[0] == '#' ? MakeIntResource(uint16_t(std::stoul(t.substr(1)))) : t.c_str();
                std::vector<std::string> names;
                EnumResourceNames(m, type, CollectName, reinterpret_cast<intptr_t>(&names));
                for (const auto& n : names) {
                    const char* name = n[0] == '#' ? MakeIntResource(uint16_t(std::stoul(n.substr(1)))) : n.c_str();
                    ResourceHandle r = FindResource(m, name, type);
                    if (!r) continue;
                    // Summing every byte reads the whole resource, so a size or address that ran
                    // past the file would show up in the sanitizer build; the sum itself is not
                    // used.
                    const auto* p = static_cast<const uint8_t*>(LoadResource(m, r));
                    unsigned sum = 0;
                    for (uint32_t i = 0; i < SizeofResource(m, r); ++i) sum += p[i];
                    (void)sum;
                }
            }
            // Freeing must succeed for every file that loaded, damaged or not.
            EXPECT_TRUE(FreeDataFileModule(m));
        }
    }
}

TEST(PlatformResources, DamagedElfSectionIsRefused) {
    auto bytes = ReadAll(kElf);
    // Find the .rsrc section header and make its size run past the end of the file.
    auto u16 = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    auto u64 = [&](size_t at) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | bytes[at + i];
        return v;
    };
    // ELF64 or, in the 32-bit build, ELF32: where the fields of the headers lie.
    const bool elf32 = bytes[4] == 1;
    // bytes[4] is the ELF class byte, 1 for ELF32. The section header table's offset lies at 0x20
    // in ELF32 and at 0x28 in ELF64. Its count and the index of the section-name string table
    // follow at 0x30/0x32 or 0x3C/0x3E, and each header is 40 or 64 bytes.
    const uint64_t shoff = elf32 ? u32(0x20) : u64(0x28);
    const uint16_t shnum = elf32 ? u16(0x30) : u16(0x3C), shstrndx = elf32 ? u16(0x32) : u16(0x3E);
    const uint64_t shsize = elf32 ? 40 : 64;
    // The string table's file offset is the sh_offset field of its section header, 0x10 in ELF32
    // and 0x18 in ELF64.
    const uint64_t strOff = elf32 ? u32(shoff + shstrndx * shsize + 0x10) : u64(shoff + shstrndx * shsize + 0x18);
    size_t header = 0;
    // Each header's first word is the offset of its name in that table; the header named .rsrc is
    // kept.
    for (uint16_t i = 0; i < shnum; ++i) {
        const uint64_t h = shoff + i * shsize;
        const uint32_t name = u32(h);
        if (std::strcmp(reinterpret_cast<const char*>(bytes.data() + strOff + name), ".rsrc") == 0) header = h;
    }
    // Zero means no .rsrc section was found, since the ELF header itself lies at offset zero.
    ASSERT_NE(header, 0u);
    // sh_size lies at 0x14 or 0x20; filling it with 0xFF bytes gives the largest size, which runs
    // past any file.
    const size_t sizeField = elf32 ? 0x14 : 0x20, sizeBytes = elf32 ? 4 : 8;
    for (size_t i = 0; i < sizeBytes; ++i) bytes[header + sizeField + i] = 0xFF;
    kvtest::TempDir tmp;
    const std::string path = tmp.str() + "/bad.dll";
    WriteAll(path, bytes);
    EXPECT_EQ(LoadDataFileModuleAtHostPath(path.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), kErrBadExeFormat);
}

}  // namespace
