// library32/Utils/KCStFileMemObj.h: memory objects whose memory is a file mapped into
// the address space (Boost.Interprocess) instead of a heap block.
#pragma once
#include <boost/interprocess/file_mapping.hpp>
#include <boost/interprocess/mapped_region.hpp>

#include "foundation/FM/KCStPath.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"

KV_BEGIN_NAMESPACE
namespace Utils {

/// KCStFileReadMemObj: an existing file mapped whole, read-only. GetPtr and GetPtrSize
/// are the mapped bytes; writing through the pointer is not allowed.
/// \code
///   Utils::KCStFileReadMemObj file(path);     // throws when the file cannot be mapped
///   Parse(file.GetPtr(), file.GetPtrSize());
/// \endcode
/// Errors:  the constructor throws boost::interprocess::interprocess_exception for a
///          file that cannot be opened, an empty file, a file larger than the address
///          space can map, or a failed mapping; nothing stays open then.
/// Threads: the mapping may be read from any thread while the object lives.
/// Owner:   the object owns the mapping and unmaps it in its destructor.
class KCStFileReadMemObj : public KCStConstMemObj {
public:
    explicit KCStFileReadMemObj(FM::KCStPath& path);
    ~KCStFileReadMemObj();
    KCStFileReadMemObj(const KCStFileReadMemObj&) = delete;
    KCStFileReadMemObj& operator=(const KCStFileReadMemObj&) = delete;

private:
    boost::interprocess::file_mapping mMapping;
    boost::interprocess::mapped_region mRegion;
};

/// KCStFileWriteMemObj: a file created (an existing one is truncated) with size zero
/// bytes and mapped read-write. What is written through GetPtr reaches the file when the
/// object is destroyed, or earlier when the system writes the pages back.
/// Errors:  the constructor throws boost::interprocess::interprocess_exception for a
///          file that cannot be created or sized, a size of 0, or a failed mapping.
/// Threads: as KCStFileReadMemObj.
/// Owner:   the object owns the mapping; the file stays when the object goes.
class KCStFileWriteMemObj : public KCStConstMemObj {
public:
    KCStFileWriteMemObj(FM::KCStPath& path, unsigned size);
    ~KCStFileWriteMemObj();
    KCStFileWriteMemObj(const KCStFileWriteMemObj&) = delete;
    KCStFileWriteMemObj& operator=(const KCStFileWriteMemObj&) = delete;

private:
    boost::interprocess::file_mapping mMapping;
    boost::interprocess::mapped_region mRegion;
};

}  // namespace Utils
KV_END_NAMESPACE
