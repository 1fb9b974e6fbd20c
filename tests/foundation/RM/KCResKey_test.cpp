// tests/foundation/RM/KCResKey_test.cpp: resource keys, data records and the default converter.
#include "foundation/RM/KCResKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace kvKorvel;

namespace {
// This builds the 31-character fixed strings that the key constructors take for type and id.
KCFixedString<31> T(const char* s) { return KCFixedString<31>(s); }
}  // namespace

TEST(KCResKey, ConstructorsAndDefaultConverter) {
    KCResKey def;
    EXPECT_STREQ(def.type.c_str(), "????");
    EXPECT_TRUE(def.id.empty());
    EXPECT_TRUE(def.variant.empty());
    ASSERT_TRUE(def.converter);
    EXPECT_EQ(def.converter.get(), GetDefaultResConvert().get());
    EXPECT_EQ(def.converter->GetTypeCode().Value(), KCFourCC("nada").Value());

    struct Case {
        const char* name;
        KCResKey key;
        const char* id;
    } cases[] = {
        {"text id", KCResKey(T("XML"), T("1000")), "1000"},
        {"short 1000", KCResKey(T("XML"), short(1000)), "1000"},
        {"short -1", KCResKey(T("XML"), short(-1)), "-1"},
        {"short -5", KCResKey(T("XML"), short(-5)), "-5"},
        {"fourcc", KCResKey(T("XML"), KCFourCC("abcd")), "abcd"},
        {"fourcc zero first byte", KCResKey(T("XML"), KCFourCC(0x00616263u)), ""},
        {"fourcc zero third byte", KCResKey(T("XML"), KCFourCC(0x61620063u)), "ab"},
        {"id cut at 31", KCResKey(T("XML"), KCFixedString<63>("0123456789012345678901234567890123456789")),
         "0123456789012345678901234567890"},
    };
    // Short ids become signed decimal text. Four-character ids stop at their first zero byte, so a
    // zero first byte gives "" and a zero third byte gives "ab". Longer texts are cut to 31
    // characters, and every constructor attaches the default converter.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.key.id.c_str(), c.id);
        EXPECT_EQ(c.key.converter.get(), GetDefaultResConvert().get());
    }
}

TEST(KCResKey, OrderIgnoresTypeCaseOnly) {
    struct Case {
        const char* name;
        KCResKey a, b;
        bool same;
    } cases[] = {
        {"type case", KCResKey(T("xml"), T("1000")), KCResKey(T("XML"), T("1000")), true},
        {"leading zero makes another id", KCResKey(T("XML"), T("01000")), KCResKey(T("XML"), T("1000")), false},
        {"id case matters", KCResKey(T("XML"), T("abc")), KCResKey(T("XML"), T("ABC")), false},
        {"ids equal in 31 characters", KCResKey(T("XML"), KCFixedString<63>("0123456789012345678901234567890AAA")),
         KCResKey(T("XML"), KCFixedString<63>("0123456789012345678901234567890BBB")), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys count as the same when neither orders before the other. Type ignores case, but id
        // is compared as exact text, so "01000" differs from "1000" and "abc" differs from "ABC".
        // Ids that differ only after character 31 were cut to the same text.
        const bool same = !(c.a < c.b) && !(c.b < c.a);
        EXPECT_EQ(same, c.same);
    }
    // The variant decides last, and the converter not at all.
    KCResKey plain(T("XML"), T("1"));
    KCResKey v = plain;
    v.variant = "big";
    // Type and id are equal here, so the empty variant orders before "big".
    EXPECT_TRUE(plain < v);
    KCResKey other = plain;
    other.converter.reset();
    // With only the converter differing, neither key orders before the other.
    EXPECT_FALSE(plain < other);
    EXPECT_FALSE(other < plain);
    // Type compares as _stricmp does: lower-case forms, so '_' sorts before any letter
    // (an upper-case comparison would put "AB" first).
    EXPECT_TRUE(KCResKey(T("A_"), T("1")) < KCResKey(T("AB"), T("1")));
    EXPECT_FALSE(KCResKey(T("AB"), T("1")) < KCResKey(T("A_"), T("1")));
}

TEST(KCResKey, ResourceNamesAndAttributeKeys) {
    KCResKey k(T("PNG_"), T("12"));
    // The name is type, separator and id, with "!" and the variant added when the variant is not
    // empty.
    EXPECT_STREQ(k.GetResourceName('/').c_str(), "PNG_/12");
    k.variant = "big";
    EXPECT_STREQ(k.GetResourceName('/').c_str(), "PNG_/12!big");
    EXPECT_STREQ(k.GetAttributeKey("Scale").c_str(), "PNG_:12!big:Scale");

    KCResKey longKey(T("TYPE_TYPE_TYPE_TYPE_TYPE_TYPE_T"), T("ID_ID_ID_ID_ID_ID_ID_ID_ID_ID_I"));
    const auto attr = longKey.GetAttributeKey("attribute");
    // 31 + 1 + 31 + 1 + 9 = 73 characters are cut to 63.
    EXPECT_EQ(attr.size(), 63u);
    EXPECT_EQ(std::string(attr.c_str()),
              std::string("TYPE_TYPE_TYPE_TYPE_TYPE_TYPE_T:ID_ID_ID_ID_ID_ID_ID_ID_ID_ID_I:attribute").substr(0, 63));
}

TEST(KCResKey, CopyAndMoveShareOrTakeTheConverter) {
    KCResKey a(T("XML"), T("1"));
    const long before = GetDefaultResConvert().use_count();
    KCResKey b = a;
    // A copy shares the default converter, adding one owner.
    EXPECT_EQ(GetDefaultResConvert().use_count(), before + 1);
    KCResKey c = std::move(b);
    // A move hands the converter over, so the count stays the same and the source's converter
    // becomes empty.
    EXPECT_EQ(GetDefaultResConvert().use_count(), before + 1);
    EXPECT_FALSE(b.converter);
    EXPECT_STREQ(b.id.c_str(), "1");  // the source's texts stay
    EXPECT_STREQ(c.type.c_str(), "XML");
    KCResKey d;
    d = std::move(c);
    EXPECT_FALSE(c.converter);
    EXPECT_EQ(d.converter.get(), GetDefaultResConvert().get());
    // Self-assignment must not release the converter or clear the texts.
    d = d;  // self-assignment keeps the key
    EXPECT_STREQ(d.type.c_str(), "XML");
}

TEST(KCResData, MoveClearsTheSource) {
    RM::KCResData a;
    ASSERT_EQ(a.mBytes.Assign("abc", 3), 0);
    a.mObject = a.mBytes.GetPtr();
    a.mObjectSize = 3;
    a.mTypeName = "KCStMemeObj";
    RM::KCResData b(std::move(a));
    // A moved-from record has no object, size 0 and an empty type name.
    EXPECT_EQ(a.ptr(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_TRUE(a.mTypeName.empty());
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(std::memcmp(b.ptr(), "abc", 3), 0);
    EXPECT_STREQ(b.mTypeName.c_str(), "KCStMemeObj");
    RM::KCResData c;
    c = std::move(b);
    EXPECT_EQ(b.ptr(), nullptr);
    EXPECT_EQ(c.mBytes.GetPtrSize(), 3u);
    // Self-move assignment must keep the bytes.
    c = std::move(c);
    EXPECT_EQ(c.mBytes.GetPtrSize(), 3u);
}

TEST(KCDefaultResConvert, ConvertConvertBackRelease) {
    auto& conv = *GetDefaultResConvert();
    {
        SCOPED_TRACE("empty bytes give a null object");
        RM::KCResData d;
        // Converting empty bytes succeeds with no object.
        EXPECT_EQ(conv.Convert(d), 0);
        EXPECT_EQ(d.ptr(), nullptr);
        EXPECT_EQ(d.size(), 0u);
        EXPECT_STREQ(d.mTypeName.c_str(), "KCStMemeObj");
    }
    {
        SCOPED_TRACE("bytes are the object");
        RM::KCResData d;
        ASSERT_EQ(d.mBytes.Assign("hello", 5), 0);
        EXPECT_EQ(conv.Convert(d), 0);
        // The object is the bytes themselves, not a copy of them.
        EXPECT_EQ(d.ptr(), d.mBytes.GetPtr());
        EXPECT_EQ(d.size(), 5u);
        EXPECT_EQ(conv.ConvertBack(d), 0);  // nothing differs: bytes untouched
        EXPECT_EQ(d.mBytes.GetPtrSize(), 5u);
        // Release drops the object and the bytes and adds ":Released" to the type name.
        EXPECT_EQ(conv.Release(d), 0);
        EXPECT_EQ(d.ptr(), nullptr);
        EXPECT_EQ(d.size(), 0u);
        EXPECT_EQ(d.mBytes.GetPtrSize(), 0u);
        EXPECT_STREQ(d.mTypeName.c_str(), "KCStMemeObj:Released");
    }
    {
        SCOPED_TRACE("ConvertBack copies a foreign object");
        char object[] = "object!";
        RM::KCResData d;
        d.mObject = object;
        d.mObjectSize = 7;
        // An object that is not the record's own bytes is copied into them, 7 bytes here.
        EXPECT_EQ(conv.ConvertBack(d), 0);
        EXPECT_EQ(d.mBytes.GetPtrSize(), 7u);
        EXPECT_EQ(std::memcmp(d.mBytes.GetPtr(), "object!", 7), 0);
        EXPECT_STREQ(d.mTypeName.c_str(), "KCStMemeObj");
        d.mObject = nullptr;
        d.mObjectSize = 0;
        // A null object leaves the bytes empty.
        EXPECT_EQ(conv.ConvertBack(d), 0);
        EXPECT_EQ(d.mBytes.GetPtrSize(), 0u);
    }
    {
        SCOPED_TRACE("released mark is cut at 31");
        RM::KCResData d;
        d.mTypeName = "pugi::xml_document:Released";
        conv.Release(d);
        EXPECT_EQ(d.mTypeName.size(), 31u);
        // "pugi::xml_document:Released" (27) plus ":Released" (9) makes 36 characters, cut to 31,
        // which leaves ":Rel".
        EXPECT_STREQ(d.mTypeName.c_str(), "pugi::xml_document:Released:Rel");
    }
}

TEST(KCResKey, WorksAsMapKey) {
    std::map<KCResKey, int> m;
    m[KCResKey(T("xml"), T("1"))] = 1;
    m[KCResKey(T("XML"), T("1"))] = 2;
    m[KCResKey(T("XML"), T("2"))] = 3;
    // "xml" and "XML" make the same key, so the second assignment changes that entry's value to 2.
    // Id "1" sorts before "2", so that entry comes first.
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.begin()->second, 2);
}
