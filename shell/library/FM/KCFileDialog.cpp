// shell/library/FM/KCFileDialog.cpp: the choosers over the platform's modal choosers.
#include "shell/library/FM/KCFileDialog.h"

#if KV_BUILD == 15
#include <string>

#include "platform/Errors.h"
#include "platform/FileChooser.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/Threads.h"

KV_BEGIN_NAMESPACE
namespace FM {

namespace {

// The system's result for a failed system call: HRESULT_FROM_WIN32.
int ResultFromError(uint32_t error) {
    // Only the low 16 bits of the error are kept. For example, error 2 gives 0x80070002, which is
    // negative as an int, while 0 stays 0 (success).
    return error == 0 ? 0 : static_cast<int>(0x80070000u | (error & 0xFFFFu));
}

// A text cut at count UTF-16 units, as the chooser's fixed buffers hold it (a pair of
// surrogates is never split).
std::string CutUtf16(const std::string& text, size_t count) {
    std::u16string wide = kvplat::ToUtf16(text);
    // When the text is too long and the last kept unit is a high surrogate, that unit is dropped
    // too. For example, with count 63 and a pair at units 62 and 63, 62 units remain.
    if (wide.size() > count) {
        wide.resize(count);
        if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF)
            wide.pop_back();
    }
    return kvplat::ToUtf8(wide);
}

// The file types: one per filter, or (combined) one for all.
std::vector<kvplat::ChooserFileType> FileTypes(const std::vector<SFileDialogFilter>& filters, bool combined) {
    std::vector<kvplat::ChooserFileType> types;
    if (combined) {
        if (filters.empty())
            return types;  // nothing to combine
        // Builds one pattern from every extension, named by the first filter's description. For
        // example, "wav" and "aif" give "*.wav;*.aif". The pattern is cut at 63 units, which may
        // end it mid-extension.
        std::string pattern;
        for (const SFileDialogFilter& f : filters) {
            if (!pattern.empty())
                pattern += ";";
            pattern += "*.";
            pattern += f.extension.c_str();
        }
        types.push_back({CutUtf16(filters.front().description.c_str(), 63), CutUtf16(pattern, 63)});
        return types;
    }
    for (const SFileDialogFilter& f : filters) {
        // For example, "WAV files" and "wav" give the name "WAV files (*.wav)" and the pattern
        // "*.wav". The pattern is cut at 31 units.
        std::string name = std::string(f.description.c_str()) + " (*." + f.extension.c_str() + ")";
        types.push_back({CutUtf16(name, 63), CutUtf16(std::string("*.") + f.extension.c_str(), 31)});
    }
    return types;
}

// The set-up shared by the open and save choosers; returns the ORed results of its steps.
int SetUp(const KCFileDialog& dialog, kvplat::ChooserRequest& request) {
    int result = 0;
    request.title = dialog.title.c_str();
    request.fileName = dialog.defaultFileName.c_str();
    request.owner = dialog.owner;
    request.forceFolder = (dialog.flags & KCFileDialog::eOpenInFolder) != 0;
    // The folder becomes a shell item; a folder that is not there cannot.
    KCFixedString<1023> folder = dialog.initialFolder.GetNativePathString();
    if (!folder.empty()) {
        // A missing folder leaves request.folder unset and ORs in the not-found result, but the
        // chooser is still shown.
        if (dialog.initialFolder.IsExist())
            request.folder = folder.c_str();
        else
            result |= ResultFromError(kvplat::kErrFileNotFound);
    }
    return result;
}

// The context of one window enumeration: whose windows to disable, and the list of those actually
// disabled, so that only these are enabled again.
struct DisabledWindows {
    uint32_t threadId;
    uint32_t processId;
    std::vector<kvplat::WindowHandle> windows;
};

// Called once for each top-level window and always returns true, so enumeration never stops early.
// Windows that were already disabled or hidden are skipped, so they stay that way afterwards.
bool DisableStep(kvplat::WindowHandle window, kvplat::LParam param) {
    auto* d = reinterpret_cast<DisabledWindows*>(param);
    uint32_t pid = 0;
    if (kvplat::GetWindowThreadProcessId(window, &pid) == d->threadId && pid == d->processId &&
        kvplat::IsWindowEnabled(window) && kvplat::IsWindowVisible(window)) {
        kvplat::EnableWindow(window, false);
        d->windows.push_back(window);
    }
    return true;
}

// Shows the chooser and stores the choice; the show step's result.
int Show(const kvplat::ChooserRequest& request, KCFileDialogResult& result) {
    std::string chosen;
    // A cancel gives 0 and leaves chosen at the 0 that the caller set beforehand. Any other
    // failure gives the system result.
    if (!kvplat::ShowChooser(request, chosen))
        return kvplat::GetLastError() == kvplat::kErrCancelled ? 0 : ResultFromError(kvplat::GetLastError());
    // The chosen text passes through a 1023-character fixed string, so a longer path is cut before
    // it becomes a KCStPath.
    KCFixedString<1023> text(chosen.c_str());
    result.path = KCStPath(text.c_str(), true);
    result.chosen = 1;
    return 0;
}

}  // namespace

int KCFileDialog::ShowOpenDialog(KCFileDialogResult& result) const {
    // Reset first, so that a failed set-up or a cancel reports 0 even if this result object was
    // used before.
    result.chosen = 0;
    kvplat::ChooserRequest request;
    const bool folder = (flags & eChooseFolder) != 0;
    request.kind = folder ? kvplat::ChooserKind::Folder : kvplat::ChooserKind::OpenFile;
    int code = SetUp(*this, request);
    // Filters are never offered when choosing a folder, even with eUseFilters.
    if (!folder && (flags & eUseFilters))
        request.fileTypes = FileTypes(filters, (flags & eCombineFilters) != 0);

    DisabledWindows disabled{kvplat::GetCurrentThreadId(), kvplat::GetCurrentProcessId(), {}};
    // Windows are disabled before the chooser is shown and enabled again after it returns,
    // whatever the outcome. The show's result is ORed onto the set-up's result.
    kvplat::EnumWindows(&DisableStep, reinterpret_cast<kvplat::LParam>(&disabled));
    code |= Show(request, result);
    for (kvplat::WindowHandle w : disabled.windows)
        kvplat::EnableWindow(w, true);
    return code;
}

// Unlike the open chooser, this one disables no windows and always offers the filters, whether or
// not eUseFilters is set.
int KCFileDialog::ShowSaveDialog(KCFileDialogResult& result) const {
    result.chosen = 0;
    kvplat::ChooserRequest request;
    request.kind = kvplat::ChooserKind::SaveFile;
    int code = SetUp(*this, request);
    if (!filters.empty())
        request.defaultExtension = std::string(filters.front().extension.c_str()).substr(0, 4);
    request.fileTypes = FileTypes(filters, false);
    code |= Show(request, result);
    return code;
}

// A failed or cancelled browse also returns 0, and result.chosen becomes 1 only when a folder was
// chosen.
int KCFileDialog::ShowFolderBrowser(KCFileDialogResult& result) const {
    result.chosen = 0;
    if (!(flags & eChooseFolder))
        return 0;
    kvplat::ChooserRequest request;
    request.kind = kvplat::ChooserKind::BrowseFolder;
    request.title = title.c_str();
    request.owner = owner;
    if (initialFolder.IsValid())
        request.folder = initialFolder.GetNativePathString().c_str();
    std::string chosen;
    const bool ok = kvplat::ShowChooser(request, chosen);
    // The focus goes back to the owner whether or not anything was chosen.
    kvplat::SetFocus(owner);
    if (!ok)
        return 0;
    result.path = KCStPath(chosen.c_str(), true);
    result.chosen = 1;
    return 0;
}

}  // namespace FM
KV_END_NAMESPACE
#endif
