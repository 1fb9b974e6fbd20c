// shell/scan/SProcessorType.cpp: processor families, models and their names.
#include "shell/scan/SProcessorType.h"

#include <cstring>

KV_BEGIN_NAMESPACE

namespace {

constexpr const char* kUnknownFamily = "Unknown Processor family";
constexpr const char* kUnknownModel = "Unknown";

// One table row; models are read only below modelCount, so the unused slots of the seven are never
// touched.
struct FamilyNames {
    const char* name;
    const char* anyName;  // a second name of model 0
    const char* models[7];
    int32_t modelCount;
};

// Index 0 is family 1.
constexpr FamilyNames kFamilies[] = {
    {"56k", "Any56k", {"Generic", "56000", "56300"}, 3},
    {"PPC", "AnyPPC", {"Generic", "601", "603", "603e", "604", "604e", "750"}, 7},
    {"x86", "Anyx86", {"Generic", "386", "486", "Pentium", "PentiumPro"}, 5},
};

// Maps a family number to its row: 2 gives kFamilies[1] ("PPC"). Zero, negatives and 4 or more
// give null, which every caller treats as an unknown family.
const FamilyNames* Family(int32_t family) {
    return family >= 1 && family <= 3 ? &kFamilies[family - 1] : nullptr;
}

// Names are compared on their first 63 characters, as a KCFixedString<63> holds them.
bool SameName(const char* text, const char* name) { return std::strncmp(text, name, 63) == 0; }

}  // namespace

bool SProcessorType::IsValidFamily() const { return Family(family) != nullptr; }

bool SProcessorType::IsValid() const {
    const FamilyNames* f = Family(family);
    return f && model >= 0 && model < f->modelCount;
}

int32_t SProcessorType::FamilyFromName(const char* name) {
    if (!name) return 0;
    for (int32_t i = 0; i < 3; ++i)
        if (SameName(name, kFamilies[i].name)) return i + 1;
    return 0;
}

int32_t SProcessorType::ModelFromName(int32_t family, const char* name) {
    const FamilyNames* f = Family(family);
    if (!f || !name) return -1;
    // The any-name is checked before the list, so "AnyPPC" and "Generic" both give model 0.
    if (SameName(name, f->anyName)) return 0;
    for (int32_t m = 0; m < f->modelCount; ++m)
        if (SameName(name, f->models[m])) return m;
    return -1;
}

const char* SProcessorType::FamilyName(int32_t family) {
    const FamilyNames* f = Family(family);
    return f ? f->name : kUnknownFamily;
}

const char* SProcessorType::ModelName(int32_t family, int32_t model) {
    const FamilyNames* f = Family(family);
    if (!f) return kUnknownFamily;
    // For example, family 3 with model 5 gives "Unknown", because x86 lists only models 0 to 4.
    return model >= 0 && model < f->modelCount ? f->models[model] : kUnknownModel;
}

const char* SProcessorType::FullName(KCFixedStringBase& out) const {
    // out is overwritten first, so an invalid pair yields just the family name: (3, 9) gives
    // "x86", and (0, -1) gives "Unknown Processor family".
    out = FamilyName();
    if (IsValid()) {
        out.append("/");
        out.append(ModelName());
    }
    return out.c_str();
}

bool SProcessorType::GetLowerOfSameFamily(const SProcessorType& other, SProcessorType& out) const {
    if (family != other.family) return false;
    // When the models are equal, other is chosen.
    out = model < other.model ? *this : other;
    return true;
}

KV_END_NAMESPACE
