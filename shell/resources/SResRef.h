// shell/resources/SResRef.h: the counted reference record that the resource manager
// hands out for one resource of a container, and its flags of pending changes.
#pragma once
#include <cstdint>

#include "foundation/KVBuild.h"
#include "foundation/RM/KCResKey.h"

KV_BEGIN_NAMESPACE
namespace RM {

class KCResContainer_Base;

/// The flags of a reference record.
enum EResRefFlags : uint32_t {
    eResRefNew = 0x01,           // not in the container yet; a save writes it as new
    eResRefModified = 0x02,      // changed; a save writes it over the stored resource
    eResRefDeleted = 0x04,       // a save deletes the resource and frees the record
    eResRefCallerOption = 0x08,  // the creating call's flags held 2 (only recorded)
    eResRefKeep = 0x10,          // stays cached when its count reaches 0
};

/// SResRef: one resource of a container as the resource manager hands it out: a copy of
/// the key it was acquired for, the resource's data, the number of users and the pending
/// changes.
/// Errors:  none of its own; the RM:: functions report on it.
/// Threads: read and changed only under its container's lock (RM:: functions).
/// Locks:   its container's lock guards every field.
/// Owner:   the container's reference cache (one record per key); freed by the RM::
///          reference functions, never by the callers that hold its address. The
///          destructor does not call the converter's Release: the RM:: functions do.
struct SResRef {
    SResRef() = default;
    explicit SResRef(const KCResKey& k) : key(k) {}
    SResRef(SResRef&& other) noexcept
        : key(std::move(other.key)),
          data(std::move(other.data)),
          count(other.count),
          flags(other.flags),
          parent(other.parent),
          container(other.container) {
        other.count = 0;
        other.flags = 0;
        other.parent = nullptr;
        other.container = nullptr;
    }
    SResRef(const SResRef&) = delete;
    SResRef& operator=(const SResRef&) = delete;

    KCResKey key;
    KCResData data;
    int count = 0;
    uint32_t flags = 0;
    SResRef* parent = nullptr;                 // the untagged record a variant came from
    KCResContainer_Base* container = nullptr;  // whose cache holds the record
};

}  // namespace RM
KV_END_NAMESPACE
