// Tests of the validatable base, error-code names and Windows error conversion.
#include "foundation/KUValidatable.h"

#include <gtest/gtest.h>

#include "platform/Errors.h"

namespace {

// IsValidSelf always returns false here, so IsValid must fail even while the stored code is
// eNoErr; the self check is combined with the code check.
class SelfInvalid : public KUValidatable {
protected:
    bool IsValidSelf() const override { return false; }
};

TEST(KUValidatable, ValidityFollowsCodeAndSelfCheck) {
    KUValidatable v;
    EXPECT_TRUE(v.IsValid());
    EXPECT_TRUE(static_cast<bool>(v));
    // A default-constructed object holds code 0, whose name is "eNoErr".
    EXPECT_STREQ(v.ErrorName(), "eNoErr");
    v.SetError(eGenericErr);
    EXPECT_FALSE(v.IsValid());
    EXPECT_STREQ(v.ErrorName(), "eGenericErr");

    const KUValidatable c(eFMFileNotFound);
    // Validity follows the code stored now, not the one given at construction: resetting to eNoErr
    // makes the const object valid again.
    c.SetError(eNoErr);  // allowed through a const object
    EXPECT_TRUE(c.IsValid());

    SelfInvalid s;
    int err = 123;
    // The self check fails, yet IsValid(err) still overwrites err with the stored code, so 123
    // becomes 0 while the result is false.
    EXPECT_FALSE(s.IsValid(err));
    EXPECT_EQ(err, 0);
}

TEST(KUValidatable, CopyKeepsCode) {
    KUValidatable a(eTimeOut);
    // Both the copy constructor and copy assignment must carry the stored code over.
    KUValidatable b(a);
    EXPECT_EQ(b.GetError(), eTimeOut);
    KUValidatable c;
    c = a;
    EXPECT_EQ(c.GetError(), eTimeOut);
}

TEST(KTErrName, NamesAndGaps) {
    struct Case {
        int code;
        const char* name;
    } cases[] = {
        {0, "eNoErr"},
        {-1, "eGenericErr"},
        {-31, "eOperatingSystemNotSupported"},
        {-1012, "eFMIllegalPathRef"},
        {-1038, "eFMTooManySymlinks"},
        {-2007, "eBundleExecutableNotFound"},
        {-3000, "eRMResNotFound"},
        {-3519, "eGMWrongThread"},
        {-4009, "eMemOutOfMemory"},
        {-7973, "eIllegalChunkVersion"},
        {-8016, "ePluginGUINotCreate"},
        {-25002, "eWrongValueType"},
        // unnamed values
        {1, "Unnamed error"},
        {-8008, "Unnamed error"},
        {-3520, "Unnamed error"},
        {-3507, "Unnamed error"},
        {-2005, "Unnamed error"},
        {-2006, "Unnamed error"},
        {-21001, "Unnamed error"},
        {-32, "Unnamed error"},
        {-99999, "Unnamed error"},
    };
    // Codes between named ones (such as -3520 just past -3519, or the gap at -2005 and -2006) and
    // positive codes all get "Unnamed error"; SCOPED_TRACE prints the code of a failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(KTErrName(c.code), c.name);
    }
}

TEST(ConvertErrorWIN, Table) {
    struct Case {
        unsigned long sys;
        int code;
    } cases[] = {
        {0, 0},       {2, -1002},   {3, -1002}, {126, -1002}, {183, -1003}, {8, -4009},
        {14, -4001},  {193, -2012}, {6, -2013}, {32, -2014},  {5, -1},      {80, -1},
        {0xFFFFFFFFul, -1},
    };
    // Several system codes can share one result (2, 3 and 126 all give -1002), and codes not in
    // the table (5, 80, 0xFFFFFFFF) fall back to -1, named "eGenericErr" above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sys);
        EXPECT_EQ(ConvertErrorWIN(c.sys), c.code);
    }
    // ConvertLastErrorWIN takes its input from the value stored through kvplat::SetLastError, so
    // it must be set first.
    kvplat::SetLastError(kvplat::kErrSharingViolation);
    EXPECT_EQ(ConvertLastErrorWIN(), -2014);
}

}  // namespace
