// tests/platform/resdump.cpp: prints every resource of a module file as the platform
// layer reads it, one line each: type, name, language, size (for check_resources.py).
#include <cstdio>
#include <vector>

#include "platform/Resources.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: resdump <module file>\n");
        return 2;
    }
    std::vector<kvplat::ResourceListing> list;
    const uint32_t error = kvplat::ListModuleResources(argv[1], list);
    if (error != 0) {
        std::fprintf(stderr, "resdump: error %u\n", error);
        return 1;
    }
    for (const auto& r : list)
        std::printf("%s %s %u %zu\n", r.type.c_str(), r.name.c_str(), r.language, r.data.size());
    return 0;
}
