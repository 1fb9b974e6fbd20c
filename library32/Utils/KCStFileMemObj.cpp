// library32/Utils/KCStFileMemObj.cpp: file-mapped memory objects.
#include "library32/Utils/KCStFileMemObj.h"

#include <cstdint>
#include <limits>
#include <string>

#include "foundation/FM/KCStFile.h"
#include "platform/Drives.h"
#include "platform/Text.h"

KV_BEGIN_NAMESPACE
namespace Utils {

namespace bip = boost::interprocess;

namespace {

[[noreturn]] void Fail(bip::error_code_t code) { throw bip::interprocess_exception(bip::error_info(code)); }

// The host path that Boost opens; a path that has none cannot be mapped.
std::string HostPathOf(const FM::KCStPath& path) {
    if (!path.IsValid())
        Fail(bip::not_found_error);
    const KCFixedString<1023> native = path.GetNativePathString();
    std::u16string wide;
    std::string host;
    if (native.empty() || !kvplat::Utf8ToUtf16(native.c_str(), wide) || kvplat::ToHostPath(wide, host) != 0)
        Fail(bip::not_found_error);
    return host;
}

// The whole file's length as a mapping length: an empty file has nothing to map, and a
// file beyond the address space (a 32-bit process) cannot be mapped whole.
std::size_t MappableSize(unsigned long long size) {
    if (size == 0 || size > std::numeric_limits<std::size_t>::max())
        Fail(bip::size_error);
    return static_cast<std::size_t>(size);
}

bip::file_mapping OpenMapping(const FM::KCStPath& path, bip::mode_t mode) {
    return bip::file_mapping(HostPathOf(path).c_str(), mode);
}

// Creates or truncates the file and gives it its size before it is mapped.
const FM::KCStPath& CreateSized(const FM::KCStPath& path, unsigned size) {
    if (size == 0)
        Fail(bip::size_error);
    FM::KCStFileCreate file(path, eCreateAlways, FM::eReadWritePermition, 0644);
    if (!file.IsValid())
        Fail(bip::not_found_error);
    if (file.SetFileSize(size) != eNoErr)
        Fail(bip::size_error);
    return path;
}

}  // namespace

KCStFileReadMemObj::KCStFileReadMemObj(FM::KCStPath& path)
    : mMapping(OpenMapping(path, bip::read_only)),
      mRegion(mMapping, bip::read_only, 0, MappableSize(path.GetFileSize())) {
    mPtr = mRegion.get_address();
    mSize = mRegion.get_size();
}

KCStFileReadMemObj::~KCStFileReadMemObj() {
    // The block is the mapping, which the members release; the base has nothing to free.
    mPtr = nullptr;
    mSize = 0;
}

KCStFileWriteMemObj::KCStFileWriteMemObj(FM::KCStPath& path, unsigned size)
    : mMapping(OpenMapping(CreateSized(path, size), bip::read_write)),
      mRegion(mMapping, bip::read_write, 0, size) {
    mPtr = mRegion.get_address();
    mSize = mRegion.get_size();
}

KCStFileWriteMemObj::~KCStFileWriteMemObj() {
    mPtr = nullptr;
    mSize = 0;
}

}  // namespace Utils
KV_END_NAMESPACE
