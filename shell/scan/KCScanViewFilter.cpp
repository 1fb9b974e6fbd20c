// shell/scan/KCScanViewFilter.cpp: ScanView records, their YAML form and the filtering of
// scan results.
#include "shell/scan/KCScanViewFilter.h"

#include <exception>
#include <string>

#include <yaml-cpp/yaml.h>

#include "foundation/FM/FileOperations.h"
#include "foundation/FM/KCStFile.h"
#include "foundation/FM/detail/PathAccess.h"
#include "foundation/KTErrCodes.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "shell/library/KCFeatureFlagsScanner.h"
#include "shell/resources/KCStResContainer.h"
#include "shell/scan/ScanTrace.h"

KV_BEGIN_NAMESPACE
namespace KSC {

namespace {

/// The texts of a sequence's plain items; other items are skipped.
template <typename Add>
void ForEachText(const YAML::Node& sequence, Add add) {
    // Maps and nested sequences inside the list are skipped. A null item (a bare "-" or "~")
    // yields an empty text, which the matcher later ignores.
    for (const YAML::Node& item : sequence) {
        if (item.IsScalar())
            add(item.Scalar());
        else if (item.IsNull())
            add(std::string());
    }
}

// Documents that are not maps are ignored, as are keys whose value is not a sequence and keys
// other than the five listed. Several documents add to the same lists.
void MergeDocument(const YAML::Node& document, KCScanViewFilter& view) {
    if (!document.IsMap()) return;
    for (const auto& entry : document) {
        if (!entry.first.IsScalar() || !entry.second.IsSequence()) continue;
        const std::string& key = entry.first.Scalar();
        KCScanViewFilter::TextList* list = nullptr;
        // folders is a set, so repeated folders collapse. The four text lists keep duplicates and
        // file order.
        if (key == "folders") {
            ForEachText(entry.second,
                        [&](const std::string& t) { view.folders.insert(KCFixedString<1023>(t.c_str())); });
            continue;
        }
        if (key == "include_only") list = &view.include_only;
        else if (key == "exclude") list = &view.exclude;
        else if (key == "include_guid") list = &view.include_guid;
        else if (key == "exclude_guid") list = &view.exclude_guid;
        // list stays null for an unknown key, so that key's items are dropped.
        if (list) ForEachText(entry.second, [&](const std::string& t) { list->emplace_back(t.c_str()); });
    }
}

template <typename Texts>
void EmitDocument(YAML::Emitter& out, const char* key, const Texts& texts) {
    // An empty list emits nothing, so reading the text back yields no entry for that key.
    if (texts.empty()) return;
    out << YAML::BeginMap << YAML::Key << key << YAML::Value << YAML::BeginSeq;
    for (const auto& text : texts) out << std::string(text.c_str());
    out << YAML::EndSeq << YAML::EndMap;
}

// Matching is a substring test after both sides are normalized: the path is cut at 1023
// characters, each entry at 255. An entry "Vendor\Synth" becomes "vendor/synth" and matches
// "/library/vendor/synth.bundle". Empty entries are skipped, so they never match every path.
bool Matches(const KCScanViewFilter::TextList& entries, std::string_view text, KCFixedString<255>& matched) {
    const std::string t = KCScanViewFilter::NormalizeFilterText(text, 1023);
    for (const auto& entry : entries) {
        const std::string e = KCScanViewFilter::NormalizeFilterText(entry.c_str(), 255);
        if (e.empty()) continue;
        if (!t.empty() && t.find(e) != std::string::npos) {
            // matched receives the entry as written in the ScanView, not its normalized form.
            matched = entry;
            return true;
        }
    }
    return false;
}

/// Renames from over to in one step; 0 or the converted failure.
int ReplaceFile(const FM::KCStPath& from, const FM::KCStPath& to) {
    if (!from.GetPathRef() || !to.GetPathRef()) return eFMIllegalPathRef;
    // A true result from Rename is success; otherwise the platform's last error is converted into
    // the returned code.
    if (kvplat::Rename(FM::detail::WinText(from.GetPathRef()), FM::detail::WinText(to.GetPathRef()))) return eNoErr;
    return ConvertLastErrorWIN();
}

}  // namespace

// readFromResource is copied. Every list is cleared explicitly, so the source reads as empty
// lists. path is only moved, not cleared.
KCScanViewFilter::KCScanViewFilter(KCScanViewFilter&& other) noexcept
    : path(std::move(other.path)),
      folders(std::move(other.folders)),
      include_only(std::move(other.include_only)),
      exclude(std::move(other.exclude)),
      include_guid(std::move(other.include_guid)),
      exclude_guid(std::move(other.exclude_guid)),
      readFromResource(other.readFromResource) {
    other.folders.clear();
    other.include_only.clear();
    other.exclude.clear();
    other.include_guid.clear();
    other.exclude_guid.clear();
}

KCScanViewFilter& KCScanViewFilter::operator=(KCScanViewFilter&& other) noexcept {
    // The guard keeps a self-move from clearing the object's own lists after moving them onto
    // themselves.
    if (this == &other) return *this;
    path = std::move(other.path);
    folders = std::move(other.folders);
    include_only = std::move(other.include_only);
    exclude = std::move(other.exclude);
    include_guid = std::move(other.include_guid);
    exclude_guid = std::move(other.exclude_guid);
    readFromResource = other.readFromResource;
    other.folders.clear();
    other.include_only.clear();
    other.exclude.clear();
    other.include_guid.clear();
    other.exclude_guid.clear();
    return *this;
}

// readFromResource keeps its value.
void KCScanViewFilter::Clear() {
    path.Clear();
    folders.clear();
    include_only.clear();
    exclude.clear();
    include_guid.clear();
    exclude_guid.clear();
}

int KCScanViewFilter::ReadScanViewFile(const FM::KCStPath& p) {
    // path is recorded even when the file cannot be opened or read. In that case the lists are
    // left as they were, lab folders are still added and the result is still eNoErr.
    path = p;
    {
        FM::KCStFileRead file(p);
        if (file.IsValid()) {
            std::string text;
            if (file.ReadToStdString(text) == eNoErr) {
                // A zero byte ends the text, as it ends a resource's.
                const size_t end = text.find('\0');
                // Text after the first zero byte is dropped, so "folders:\n- a" followed by a zero
                // and junk parses as that one entry.
                if (end != std::string::npos) text.resize(end);
                ReadScanViewText(text);
            }
        }
    }
    // Runs after the read, so lab folders are also derived from folders that were already in the
    // set before this file.
    AddLabFolders();
    return eNoErr;
}

int KCScanViewFilter::ReadScanViewText(std::string_view text) {
    std::vector<YAML::Node> documents;
    try {
        // Merging into a copy means that an exception from parsing or merging leaves this filter
        // untouched. The failure is only traced, and the result is still eNoErr.
        documents = YAML::LoadAll(std::string(text));
        KCScanViewFilter merged(*this);
        for (const YAML::Node& document : documents) MergeDocument(document, merged);
        *this = std::move(merged);
    } catch (const std::exception& e) {
        ScanTraceLine(e.what());
    }
    return eNoErr;
}

int KCScanViewFilter::ReadScanViewResource(RM::KTResContainerRef container, const KCResKey& key) {
    if (!RM::HasResource(container, key)) return eRMResNotFound;
    RM::KCStRes resource(container, key);
    // An invalid resource that reports no error of its own is returned as eRMInvalidResRef, so the
    // caller never sees eNoErr for it.
    if (!resource.IsValid()) return resource.GetError() != eNoErr ? resource.GetError() : eRMInvalidResRef;
    std::string text;
    if (const int result = resource.GetDataAsString(text); result != eNoErr) return result;
    const size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    ReadScanViewText(text);
    // The flag is set once the data was read, even if the YAML inside failed to parse.
    readFromResource = 1;
    return eNoErr;
}

int KCScanViewFilter::GetScanViewText(std::string& text) const {
    text.clear();
    try {
        YAML::Emitter out;
        out.SetIndent(2);
        EmitDocument(out, "folders", folders);
        EmitDocument(out, "include_only", include_only);
        EmitDocument(out, "exclude", exclude);
        EmitDocument(out, "include_guid", include_guid);
        EmitDocument(out, "exclude_guid", exclude_guid);
        if (!out.good()) {
            ScanTraceLine(out.GetLastError());
            // An emitter error returns eInvalidFileFormatProblem and leaves text empty.
            return eInvalidFileFormatProblem;
        }
        text = out.c_str();
        // The text always ends with a newline unless it is empty.
        if (!text.empty() && text.back() != '\n') text.push_back('\n');
        return eNoErr;
    } catch (const std::exception& e) {
        ScanTraceLine(e.what());
        text.clear();
        return eInvalidFileFormatProblem;
    }
}

int KCScanViewFilter::WriteScanViewFile() {
    // An invalid path, for example after Clear, returns eFMIllegalPathRef before anything is
    // written.
    if (!path.IsValid()) return eFMIllegalPathRef;
    std::string text;
    if (const int made = GetScanViewText(text); made != eNoErr) return made;
    // Written beside the file under a name of its own, then renamed into place, so a
    // reader sees either the old ScanView or the new one.
    KCFixedString<1023> temporaryText(path.GetPathString());
    temporaryText.append(".~");
    // The temporary name is the ScanView's own path plus ".~" and eight random characters, so it
    // lies in the same folder as the target.
    temporaryText.append_random_chars(8);
    const FM::KCStPath temporary(temporaryText.c_str(), false);
    if (!temporary.IsValid()) return temporary.GetError();
    int result;
    {
        // The inner scope closes the file before the rename.
        FM::KCStFileCreate file(temporary, eCreateAlways, FM::eWritePermition, 0644);
        result = file.GetError();
        if (result == eNoErr) result = file.WriteFromString(text);
    }
    if (result == eNoErr) result = ReplaceFile(temporary, path);
    // On any failure after creation, the temporary file is deleted so no stray copy remains.
    if (result != eNoErr && temporary.IsExist()) (void)FM::DeleteFileSystemObject(temporary);
    return result;
}

void KCScanViewFilter::AddLabFolders() {
    // The flag is off unless set, so by default no lab folders are added.
    if (!IsFeatureFlagOn("ScanLabFolder", false)) return;
    // Iterating a copy keeps new entries from being visited. Each original folder yields at most
    // one lab folder, and no lab folder gets its own.
    const FolderSet copy = folders;
    for (const auto& folder : copy) {
        FM::KCStPath lab(folder.c_str(), true);
        if (!lab.IsValid()) continue;
        // The folder one level up from each listed folder gets "__LAB__" appended, and the result
        // is added in native form.
        lab.AppendUpLevels(1);
        lab.Append("__LAB__");
        if (lab.IsValid()) folders.insert(KCFixedString<1023>(lab.GetNativePathString().c_str()));
    }
}

// Include-only runs first, then exclude. Rejected bundles stay in the vector with their mask bit
// set and their components cleared. The result is always eNoErr.
int KCScanViewFilter::ApplyToScanResults(std::vector<KCScannedBundle>& bundles) const {
    const std::string source = path.GetNativePathString().c_str();
    ScanTrace(3, std::string("Include only filters were ") + (include_only.empty() ? "not " : "") +
                     "found in scanview file/resource " + source);
    if (!include_only.empty()) {
        for (KCScannedBundle& bundle : bundles) {
            // Bundles with no components are skipped, so a bundle that is already empty is never
            // rejected here.
            if (bundle.GetNumComponents() == 0) continue;
            const FM::KCStPath& bundlePath = bundle.m_BundleInfo.pluginFilePath;
            const KCFixedString<1023> posix = bundlePath.GetPosixPathString();
            KCFixedString<255> matched;
            if (!MatchesIncludeOnly(posix.c_str(), matched)) {
                // Clearing the components also makes the exclude pass skip this bundle, so it
                // carries only the include bit.
                bundle.m_Components.Clear();
                bundle.Reject(eScanViewIncludeFilter);
                ScanTrace(2, std::string("Plugin rejected by include only filter: ") +
                                 bundlePath.GetNativePathString().c_str());
            } else {
                ScanTrace(3, std::string("Path was accepted by include only filter: \"") + matched.c_str() +
                                 "\", file: " + bundlePath.GetNativePathString().c_str());
            }
        }
    }
    ScanTrace(3, std::string("Exclude filters were ") + (exclude.empty() ? "not " : "") +
                     "found in scanview file/resource " + source);
    if (!exclude.empty()) {
        for (KCScannedBundle& bundle : bundles) {
            if (bundle.GetNumComponents() == 0) continue;
            const FM::KCStPath& bundlePath = bundle.m_BundleInfo.pluginFilePath;
            const KCFixedString<1023> posix = bundlePath.GetPosixPathString();
            KCFixedString<255> matched;
            if (MatchesExclude(posix.c_str(), matched)) {
                bundle.m_Components.Clear();
                bundle.Reject(eScanViewExcludeFilter);
                ScanTrace(2, std::string("Plugin rejected by exclude filter: \"") + matched.c_str() +
                                 "\", file: " + bundlePath.GetNativePathString().c_str());
            } else {
                ScanTrace(3, std::string("Plugin was not rejected by exclude filter: ") +
                                 bundlePath.GetNativePathString().c_str());
            }
        }
    }
    return eNoErr;
}

bool KCScanViewFilter::MatchesIncludeOnly(std::string_view text, KCFixedString<255>& matched) const {
    // An empty include-only list lets every path through.
    if (include_only.empty()) return true;
    return Matches(include_only, text, matched);
}

bool KCScanViewFilter::MatchesExclude(std::string_view text, KCFixedString<255>& matched) const {
    // An empty exclude list excludes nothing.
    if (exclude.empty()) return false;
    return Matches(exclude, text, matched);
}

// The text is cut at capacity first, then at a zero byte. Only ASCII capitals are lowered and
// backslashes become slashes, so "C:\Plug\X" becomes "c:/plug/x".
std::string KCScanViewFilter::NormalizeFilterText(std::string_view text, size_t capacity) {
    std::string result(text.substr(0, std::min(text.size(), capacity)));
    const size_t end = result.find('\0');
    if (end != std::string::npos) result.resize(end);
    for (char& c : result) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

}  // namespace KSC
KV_END_NAMESPACE
