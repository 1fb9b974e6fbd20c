// shell/scan/SProcessorType.h: the processor family and model pair that process-code
// descriptors run on, with the names of families and models.
#pragma once
#include <cstdint>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// SProcessorType: a processor family (1 "56k", 2 "PPC", 3 "x86"; 0 none) and a model
/// within it (0 "Generic", then the family's own models; -1 no model).
///   56k: 0 Generic, 1 56000, 2 56300
///   PPC: 0 Generic, 1 601, 2 603, 3 603e, 4 604, 5 604e, 6 750
///   x86: 0 Generic, 1 386, 2 486, 3 Pentium, 4 PentiumPro
/// Errors:  none; unknown names give family 0 or model -1.
/// Threads: a plain value; the name functions read constant tables [any thread].
/// Owner:   by value.
struct SProcessorType {
    int32_t family;
    int32_t model;

    SProcessorType() : family(0), model(-1) {}
    explicit SProcessorType(int32_t f) : family(f), model(-1) {}
    SProcessorType(int32_t f, int32_t m) : family(f), model(m) {}

    bool operator==(const SProcessorType& other) const { return family == other.family && model == other.model; }

    /// IsValidFamily: the family is 1, 2 or 3.
    bool IsValidFamily() const;
    /// IsValid: a known family and a model within its list.
    bool IsValid() const;

    /// FamilyFromName: "56k" 1, "PPC" 2, "x86" 3 (case-sensitive, text cut at 63
    /// characters); anything else (null included) 0.
    static int32_t FamilyFromName(const char* name);
    /// ModelFromName: the model of that name within the family: "Generic" and "Any56k" /
    /// "AnyPPC" / "Anyx86" give 0, the family's model names their numbers; any other text,
    /// or a family other than 1 to 3, gives -1.
    static int32_t ModelFromName(int32_t family, const char* name);
    /// FamilyName: "56k", "PPC", "x86", or "Unknown Processor family". The text is static.
    static const char* FamilyName(int32_t family);
    const char* FamilyName() const { return FamilyName(family); }
    /// ModelName: the model's name within a known family, "Unknown" for a model outside
    /// the family's list, "Unknown Processor family" for an unknown family. Static text.
    static const char* ModelName(int32_t family, int32_t model);
    const char* ModelName() const { return ModelName(family, model); }
    /// FullName: out := the family name, then "/" and the model name when the type is
    /// valid ("x86/Pentium"). Returns out's text.
    const char* FullName(KCFixedStringBase& out) const;
    /// GetLowerOfSameFamily: false when the families differ (out unchanged); otherwise out
    /// := this type when its model is below other's, else other, and true.
    bool GetLowerOfSameFamily(const SProcessorType& other, SProcessorType& out) const;
};

KV_END_NAMESPACE
