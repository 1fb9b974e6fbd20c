// foundation/RM/KCResKey.cpp: resource keys, data records and the default converter.
#include "foundation/RM/KCResKey.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "foundation/KTErrCodes.h"

KV_BEGIN_NAMESPACE

const std::shared_ptr<RM::KCResConvertObj>& GetDefaultResConvert() {
    // Built on first use, so a key made by another load-time initialiser finds it.
    static const std::shared_ptr<RM::KCResConvertObj> sDefault = std::make_shared<KCDefaultResConvert>();
    // Callers copying this pointer into keys share the one converter; its count grows with each
    // copy.
    return sDefault;
}

namespace {
// The shared default converter exists from the moment the module is loaded.
[[maybe_unused]] const bool sDefaultMadeAtLoad = (GetDefaultResConvert(), true);
}  // namespace

KV_END_NAMESPACE

using KV_NAMESPACE::GetDefaultResConvert;

// ---------------------------------------------------------------------------- KCResKey

KCResKey::KCResKey() : type("????"), converter(GetDefaultResConvert()) {}

// The texts are assigned after construction; each KCFixedString<31> keeps at most 31 characters.
KCResKey::KCResKey(const KCFixedStringBase& t, const KCFixedStringBase& i) : converter(GetDefaultResConvert()) {
    type = t;
    id = i;
}

KCResKey::KCResKey(const KCFixedStringBase& t, short i) : converter(GetDefaultResConvert()) {
    type = t;
    // Writes the decimal text of i, for example 128 gives "128".
    id << i;
}

KCResKey::KCResKey(const KCFixedStringBase& t, KCFourCC i) : converter(GetDefaultResConvert()) {
    type = t;
    id << i;
}

KCResKey::KCResKey(const KCResKey& other)
    : type(other.type), id(other.id), variant(other.variant), converter(other.converter) {}

KCResKey::KCResKey(KCResKey&& other) noexcept
    : type(other.type), id(other.id), variant(other.variant), converter(std::move(other.converter)) {
    // The source keeps its texts but ends with a null converter.
    other.converter.reset();
}

KCResKey& KCResKey::operator=(const KCResKey& other) {
    if (this != &other) {
        type = other.type;
        id = other.id;
        variant = other.variant;
        converter = other.converter;
    }
    return *this;
}

KCResKey& KCResKey::operator=(KCResKey&& other) noexcept {
    // Without this check, a self-move would move the converter into itself and then reset it,
    // leaving this key with none.
    if (this != &other) {
        type = other.type;
        id = other.id;
        variant = other.variant;
        converter = std::move(other.converter);
        other.converter.reset();
    }
    return *this;
}

KCResKey::~KCResKey() {}

namespace {
// As _stricmp: the lower-case forms compared as unsigned bytes.
int CompareNoCase(const char* a, const char* b) {
    // Stops at the first differing character or at the shared terminator. For example, "abc"
    // against "ABD" compares 'c' with 'd' and returns -1.
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}
}  // namespace

// Only the type ignores case: "PICT" and "pict" order as equal types, but ids "A" and "a" differ.
// Keys that differ only in their converter order as equal, so a map keeps just one of them.
bool KCResKey::operator<(const KCResKey& other) const {
    int c = CompareNoCase(type.c_str(), other.type.c_str());
    if (c != 0) return c < 0;
    c = std::strcmp(id.c_str(), other.id.c_str());
    if (c != 0) return c < 0;
    return std::strcmp(variant.c_str(), other.variant.c_str()) < 0;
}

// For example, type "PNG", id "128", variant "2x" and separator ':' give "PNG:128!2x".
KCFixedString<127> KCResKey::GetResourceName(char separator) const {
    KCFixedString<127> name;
    name << type << separator << id;
    if (!variant.empty()) name << '!' << variant;
    return name;
}

KCFixedString<63> KCResKey::GetAttributeKey(const char* attributeName) const {
    // Built in 127 characters and then cut to 63, for example "PNG:128!2x:width".
    KCFixedString<127> full = GetResourceName(':');
    full << ':' << attributeName;
    return KCFixedString<63>(full.c_str());
}

KV_BEGIN_NAMESPACE
namespace RM {

// ---------------------------------------------------------------------------- KCResData

KCResData::KCResData(KCResData&& other) noexcept
    : mBytes(std::move(other.mBytes)),
      mObject(other.mObject),
      mObjectSize(other.mObjectSize),
      mTypeName(other.mTypeName)
#if KV_BUILD == 15
      ,
      mSharedObject(std::move(other.mSharedObject))
#endif
{
    // Cleared so the moved-from record no longer refers to the object that now travels with this
    // one.
    other.mObject = nullptr;
    other.mObjectSize = 0;
    other.mTypeName.clear();
}

KCResData& KCResData::operator=(KCResData&& other) noexcept {
    // Returning early keeps a self-move from clearing this record's own object.
    if (this == &other) return *this;
    mBytes = std::move(other.mBytes);
    mObject = other.mObject;
    mObjectSize = other.mObjectSize;
    mTypeName = other.mTypeName;
#if KV_BUILD == 15
    mSharedObject = std::move(other.mSharedObject);
#endif
    other.mObject = nullptr;
    other.mObjectSize = 0;
    other.mTypeName.clear();
    return *this;
}

KCResData::~KCResData() {
#if KV_BUILD == 15
    mSharedObject.reset();
#endif
}

void AppendReleasedMark(KCResData& data) { data.mTypeName.append(":Released"); }

}  // namespace RM

// ------------------------------------------------------------------ KCDefaultResConvert

int KCDefaultResConvert::Convert(RM::KCResData& data) {
    // No bytes gives a null object rather than a pointer into empty storage. Otherwise the object
    // points into mBytes, so it stays valid only while the bytes are unchanged.
    const bool none = data.mBytes.GetPtrSize() == 0;
    data.mObject = none ? nullptr : data.mBytes.GetPtr();
    data.mObjectSize = data.mBytes.GetPtrSize();
    data.mTypeName = "KCStMemeObj";
    return eNoErr;
}

int KCDefaultResConvert::ConvertBack(RM::KCResData& data) {
    int result = eNoErr;
    // Nothing is copied while the object is still exactly the bytes, as it is right after Convert.
    // A null object copies 0 bytes and empties them.
    if (data.mObject != data.mBytes.GetPtr() || data.mObjectSize != data.mBytes.GetPtrSize()) {
        result = data.mBytes.Assign(data.mObject, data.mObject ? static_cast<size_t>(data.mObjectSize) : 0);
    }
    data.mTypeName = "KCStMemeObj";
    return result;
}

int KCDefaultResConvert::Release(RM::KCResData& data) {
    // The default object points into these bytes, so it is nulled once they are freed.
    data.mBytes.DisposePtr();
    data.mObject = nullptr;
    data.mObjectSize = 0;
    RM::AppendReleasedMark(data);
#if KV_BUILD == 15
    data.mSharedObject.reset();
#endif
    return eNoErr;
}

KV_END_NAMESPACE
