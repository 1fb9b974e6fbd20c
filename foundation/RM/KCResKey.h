// foundation/RM/KCResKey.h: resource keys, the resource data record, the converter
// interface and the default converter that every key starts with.
//
// A resource is addressed by a key: a type, an id, an optional variant and the
// converter that turns the resource's bytes into the object callers use. The resource
// manager (shell/resources) loads the bytes into a KCResData, lets the key's converter
// make the object, and hands out counted references that pair a key with its data.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"

KV_BEGIN_NAMESPACE
namespace RM {
class KCResConvertObj;
}
KV_END_NAMESPACE

/// KCResKey: the key of a resource: type, id and variant texts (each cut at 31
/// characters) and a shared pointer to the converter of the bytes.
/// Errors:  none. Every constructor sets the converter to the process-wide default
///          converter (type code 'nada'), so the converter is null only when a caller
///          replaces it or after the key was moved from.
/// Threads: one thread at a time, no internal lock; copies may go to other threads
///          (the converter is shared through an atomic count).
/// Owner:   a value; the converter lives as long as the last key or record holding it.
class KCResKey {
public:
    using ConverterPtr = std::shared_ptr<KV_NAMESPACE::RM::KCResConvertObj>;

    /// Type "????", empty id and variant.
    KCResKey();
    KCResKey(const KCFixedStringBase& type, const KCFixedStringBase& id);
    /// The id is the decimal text of the signed 16-bit number (-1 gives "-1").
    KCResKey(const KCFixedStringBase& type, short id);
    /// The id is the code's characters, most significant byte first, up to the first zero.
    KCResKey(const KCFixedStringBase& type, KCFourCC id);
    KCResKey(const KCResKey& other);
    /// The texts are copied; the converter is taken over and emptied in the source.
    KCResKey(KCResKey&& other) noexcept;
    KCResKey& operator=(const KCResKey& other);
    KCResKey& operator=(KCResKey&& other) noexcept;
    ~KCResKey();

    /// The order of every reference cache: the type without regard to ASCII letter case,
    /// then the id, then the variant, byte by byte; the converter takes no part.
    bool operator<(const KCResKey& other) const;

    /// Type, separator, id, and "!" with the variant when there is one; cut at 127.
    KCFixedString<127> GetResourceName(char separator) const;
    /// The key of an attribute in a container's attribute table: type:id[!variant]:name,
    /// cut at 63 characters.
    KCFixedString<63> GetAttributeKey(const char* attributeName) const;

    KCFixedString<31> type;
    KCFixedString<31> id;
    KCFixedString<31> variant;
    ConverterPtr converter;
};

KV_BEGIN_NAMESPACE
namespace RM {

/// KCResData: the bytes of one resource and the object its converter made of them.
/// Errors:  none.
/// Threads: one thread at a time; the resource manager guards it with the container lock.
/// Owner:   owns the bytes and (build 15) the shared object. The object pointer belongs
///          to the key's converter: Convert sets it, Release frees what it allocated.
class KCResData {
public:
    KCResData() = default;
    KCResData(const KCResData&) = delete;
    KCResData& operator=(const KCResData&) = delete;
    /// The bytes are moved; object, size and type name are copied and cleared in the
    /// source (build 15 also moves the shared object).
    KCResData(KCResData&& other) noexcept;
    KCResData& operator=(KCResData&& other) noexcept;
    ~KCResData();

    void* ptr() const { return mObject; }
    uint64_t size() const { return mObjectSize; }

    Utils::KCStMemObj mBytes;         // the resource's bytes, as loaded or to be written
    void* mObject = nullptr;          // the converted object
    uint64_t mObjectSize = 0;         // its size (bytes: the byte count; XML: 1)
    KCFixedString<31> mTypeName;      // "KCStMemeObj", "pugi::xml_document", "shared_ptr"
#if KV_BUILD == 15
    std::shared_ptr<void> mSharedObject;  // an object handed in whole, kept with the data
#endif
};

/// KCResConvertObj: the interface of every converter from bytes to object.
/// Errors:  the slots return 0 or a code; Convert's code is handed to the caller of the
///          resource manager and no reference is made.
/// Threads: the shared converters keep no changing state and serve every thread; the
///          resource manager serialises calls on one container.
/// Owner:   held by shared pointers in keys and reference records.
class KCResConvertObj {
public:
    KCResConvertObj(KCFourCC typeCode, void* context) : mTypeCode(typeCode), mContext(context) {}
    KCResConvertObj(const KCResConvertObj&) = default;
    KCResConvertObj& operator=(const KCResConvertObj&) = default;
    virtual ~KCResConvertObj() {}

    /// Convert: bytes to object; sets the object, its size and the type name.
    virtual int Convert(KCResData& data) = 0;
    /// ConvertBack: brings the bytes in line with the object (object and size are set).
    virtual int ConvertBack(KCResData& data) = 0;
    /// Release: frees the object and the bytes; afterwards the object is null, size 0,
    /// and the type name ends with ":Released".
    virtual int Release(KCResData& data) = 0;

    KCFourCC GetTypeCode() const { return mTypeCode; }
    void* GetContext() const { return mContext; }

protected:
    KCFourCC mTypeCode;
    void* mContext;
};

/// AppendReleasedMark: the type name followed by ":Released", cut at 31 characters.
void AppendReleasedMark(KCResData& data);

}  // namespace RM

/// KCDefaultResConvert ('nada'): the bytes are the object.
/// Threads: [any thread]; it keeps no state.
/// Owner:   one shared instance per module, made when the module loads.
class KCDefaultResConvert : public RM::KCResConvertObj {
public:
    KCDefaultResConvert() : RM::KCResConvertObj(KCFourCC("nada"), nullptr) {}
    /// Object = the bytes (null for none), size = byte count, type "KCStMemeObj"; 0.
    int Convert(RM::KCResData& data) override;
    /// When object or size differ from the bytes, the bytes become a copy of the object
    /// (a null object or size 0 empties them); type "KCStMemeObj". 0, or -4009 when the
    /// copy cannot be allocated.
    int ConvertBack(RM::KCResData& data) override;
    /// Frees the bytes, drops the shared object; object null, size 0, ":Released"; 0.
    int Release(RM::KCResData& data) override;
};

/// GetDefaultResConvert: the module's shared default converter. [any thread]
const std::shared_ptr<RM::KCResConvertObj>& GetDefaultResConvert();

KV_END_NAMESPACE
