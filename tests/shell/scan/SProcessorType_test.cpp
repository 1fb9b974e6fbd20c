// tests/shell/scan/SProcessorType_test.cpp: processor families and models: names both
// ways, validity, full names and the lower model of one family.
#include "shell/scan/SProcessorType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kvKorvel;

// Each family is checked both ways: its name gives its number and the number gives the name back.
// Its "Any" name gives model 0, the same number as "Generic", and each listed model's index in the
// table is its model number.
TEST(SProcessorType, NamesOfEveryFamilyAndModel) {
    struct Family {
        int32_t family;
        const char* name;
        const char* any;
        std::vector<const char*> models;
    };
    const Family families[] = {
        {1, "56k", "Any56k", {"Generic", "56000", "56300"}},
        {2, "PPC", "AnyPPC", {"Generic", "601", "603", "603e", "604", "604e", "750"}},
        {3, "x86", "Anyx86", {"Generic", "386", "486", "Pentium", "PentiumPro"}},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(SProcessorType::FamilyFromName(f.name), f.family);
        EXPECT_STREQ(SProcessorType::FamilyName(f.family), f.name);
        EXPECT_EQ(SProcessorType::ModelFromName(f.family, f.any), 0);
        for (size_t m = 0; m < f.models.size(); ++m) {
            const SProcessorType t(f.family, static_cast<int32_t>(m));
            EXPECT_TRUE(t.IsValid());
            EXPECT_EQ(SProcessorType::ModelFromName(f.family, f.models[m]), static_cast<int32_t>(m));
            EXPECT_STREQ(t.ModelName(), f.models[m]);
        }
        // The index one past the last listed model is the first invalid model. ModelName gives
        // "Unknown" for it, while the family itself stays valid.
        const SProcessorType beyond(f.family, static_cast<int32_t>(f.models.size()));
        EXPECT_FALSE(beyond.IsValid());
        EXPECT_STREQ(beyond.ModelName(), "Unknown");
        EXPECT_FALSE(SProcessorType(f.family, -1).IsValid());
        EXPECT_TRUE(SProcessorType(f.family).IsValidFamily());
    }
    struct Unknown {
        int32_t family;
        const char* text;
        int32_t model;
    };
    // Model lookup is exact. A model missing from the family, a family outside 1 to 3, a different
    // letter case, another family's "Any" name, a trailing space and null text all give -1.
    const Unknown unknown[] = {{2, "605", -1}, {4, "Generic", -1}, {0, "Generic", -1}, {2, "generic", -1},
                               {1, "AnyPPC", -1}, {3, "Pentium ", -1}, {3, nullptr, -1}};
    for (const Unknown& u : unknown) EXPECT_EQ(SProcessorType::ModelFromName(u.family, u.text), u.model);
    // Family names match only in their exact case and without spaces. The empty text gives 0, the
    // same as an unknown name.
    for (const char* text : {"X86", "ppc", "", "56K", " x86"}) EXPECT_EQ(SProcessorType::FamilyFromName(text), 0) << text;
    EXPECT_EQ(SProcessorType::FamilyFromName(nullptr), 0);
    // Families 0, 4 and -1 lie outside the table. So even model 0 reports the unknown family, and
    // neither the family nor the type is valid.
    for (int32_t family : {0, 4, -1}) {
        EXPECT_STREQ(SProcessorType::FamilyName(family), "Unknown Processor family");
        EXPECT_STREQ(SProcessorType(family, 0).ModelName(), "Unknown Processor family");
        EXPECT_FALSE(SProcessorType(family, 0).IsValidFamily());
        EXPECT_FALSE(SProcessorType(family, 0).IsValid());
    }
    // A default-constructed type equals family 0 with model -1.
    const SProcessorType none;
    EXPECT_TRUE(none == SProcessorType(0, -1));
}

TEST(SProcessorType, FullNameAndLowerOfSameFamily) {
    struct Case {
        SProcessorType type;
        const char* full;
    };
    // FullName joins family and model with "/". A model past the family's list (PPC 7) or model -1
    // leaves only the family name. An unknown family gives the unknown-family text alone.
    const Case cases[] = {{{2, 5}, "PPC/604e"}, {{2, 7}, "PPC"}, {{0, 0}, "Unknown Processor family"},
                          {{3, 3}, "x86/Pentium"}, {{3, -1}, "x86"}, {{1, 0}, "56k/Generic"}};
    for (const Case& c : cases) {
        // The buffer starts with "previous", so a match shows that FullName replaces the old
        // content rather than appending to it.
        KCFixedString<63> out("previous");
        EXPECT_STREQ(c.type.FullName(out), c.full);
        EXPECT_STREQ(out.c_str(), c.full);
    }
    // (3, 4) is "x86/PentiumPro". A buffer of five characters keeps only "x86/P".
    KCFixedString<5> small;
    EXPECT_STREQ(SProcessorType(3, 4).FullName(small), "x86/P");

    // out starts as (9, 9), so the failed call across families visibly leaves it untouched.
    SProcessorType out(9, 9);
    EXPECT_FALSE(SProcessorType(3, 1).GetLowerOfSameFamily(SProcessorType(2, 0), out));
    EXPECT_TRUE(out == SProcessorType(9, 9));
    ASSERT_TRUE(SProcessorType(3, 2).GetLowerOfSameFamily(SProcessorType(3, 2), out));
    EXPECT_TRUE(out == SProcessorType(3, 2));
    // Of two models of one family, the lower is written, whichever of the two is the caller.
    ASSERT_TRUE(SProcessorType(3, 1).GetLowerOfSameFamily(SProcessorType(3, 4), out));
    EXPECT_TRUE(out == SProcessorType(3, 1));
    ASSERT_TRUE(SProcessorType(3, 4).GetLowerOfSameFamily(SProcessorType(3, -1), out));
    EXPECT_TRUE(out == SProcessorType(3, -1));  // signed comparison: no model is lowest
}
