// foundation/FM/KCStFileWithDefaultValue.cpp: a text value kept in its own file.
#include "foundation/FM/KCStFileWithDefaultValue.h"

#include "foundation/FM/KCStFile.h"

KV_BEGIN_NAMESPACE
namespace FM {

KCStFileWithDefaultValue::KCStFileWithDefaultValue(const KCStPath& path, std::string_view defaultValue)
    : mSaved(defaultValue), mCurrent(defaultValue), mPath(path) {
    if (!mPath.IsFile(false)) return;
    KCStFileRead file(mPath);
    std::string contents;
    if (file.ReadToStdString(contents) == eNoErr) {
        mSaved = contents;
        mCurrent = std::move(contents);
    }
}

KCStFileWithDefaultValue::~KCStFileWithDefaultValue() {
    if (mCurrent == mSaved) return;  // unchanged: the file is not touched
    KCStFileCreate file(mPath, eCreateAlways, eWritePermition, 0666);
    if (file.IsValid()) (void)file.WriteFromString(mCurrent);
}

}  // namespace FM
KV_END_NAMESPACE
