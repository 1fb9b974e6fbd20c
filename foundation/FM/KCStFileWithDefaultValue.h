// foundation/FM/KCStFileWithDefaultValue.h: one text value kept in a file of its own,
// loaded when the object is made and written back, when it changed, when it is destroyed.
#pragma once
#include <string>
#include <string_view>

#include "foundation/FM/KCStPath.h"

KV_BEGIN_NAMESPACE
namespace FM {

/// KCStFileWithDefaultValue: the whole file is the value (no format, no trimming).
/// Errors:  none reported: a file that is missing or cannot be read leaves the default;
///          a write that fails at destruction is dropped.
/// Threads: one thread at a time, no internal lock. Two objects on one file do not see each
///          other's changes; the last one destroyed with a change wins.
/// Owner:   the object; the file is written (parents made, mode 0666) only when the current
///          value differs from the one loaded (or the default), so an unchanged default
///          never creates the file.
class KCStFileWithDefaultValue {
public:
    KCStFileWithDefaultValue(const KCStPath& path, std::string_view defaultValue);
    ~KCStFileWithDefaultValue();
    KCStFileWithDefaultValue(const KCStFileWithDefaultValue&) = delete;
    KCStFileWithDefaultValue& operator=(const KCStFileWithDefaultValue&) = delete;

    /// GetValue: the current value, valid until the next SetValue or the destruction.
    std::string_view GetValue() const { return mCurrent; }
    /// SetValue: changes the current value; nothing is written yet.
    void SetValue(std::string_view value) { mCurrent = value; }

private:
    std::string mSaved;
    std::string mCurrent;
    KCStPath mPath;
};

}  // namespace FM
KV_END_NAMESPACE
