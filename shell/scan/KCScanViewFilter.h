// shell/scan/KCScanViewFilter.h: a ScanView: the folders a scan looks in and the path
// filters that drop found bundles, read from and written to its YAML form.
//
// YAML form: one or more documents; in each document that is a map, the keys "folders",
// "include_only", "exclude", "include_guid" and "exclude_guid" count when their value is
// a sequence, whose plain items are taken as texts (nested sequences and maps inside
// them are skipped). Reading merges into what the record holds. Written as one document
// per non-empty member, in that key order:
//
//     folders:
//       - C:\Plugins
//     ---
//     exclude:
//       - Old
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/RM/KCResKey.h"
#include "shell/resources/KCResManager.h"
#include "shell/scan/KCScanResults.h"

KV_BEGIN_NAMESPACE
namespace KSC {

/// KCFolderTextLess: byte-wise order of folder texts.
struct KCFolderTextLess {
    bool operator()(const KCFixedString<1023>& a, const KCFixedString<1023>& b) const { return a < b; }
};

/// KCScanViewFilter: a ScanView record.
/// Errors:  reading never fails: a file that cannot be opened or parsed adds nothing (a
///          YAML syntax error writes the parser's message as one line to the standard
///          output); ReadScanViewResource gives -3000 for a missing resource;
///          WriteScanViewFile gives the write's code. Nothing throws.
/// Threads: one thread at a time, no internal lock.
/// Owner:   by value; every text is cut at its member's capacity.
class KCScanViewFilter {
public:
    using FolderSet = std::set<KCFixedString<1023>, KCFolderTextLess>;
    using TextList = std::vector<KCFixedString<255>>;

    KCScanViewFilter() = default;
    KCScanViewFilter(const KCScanViewFilter&) = default;
    KCScanViewFilter& operator=(const KCScanViewFilter&) = default;
    /// Moves take the folders and the four lists (the source's are left empty) and copy
    /// readFromResource.
    KCScanViewFilter(KCScanViewFilter&& other) noexcept;
    KCScanViewFilter& operator=(KCScanViewFilter&& other) noexcept;

    /// Clear: path, folders and lists emptied; readFromResource unchanged.
    void Clear();
    /// ReadScanViewFile: path := p; the file's YAML merged when it opens; then the lab
    /// folders. Always 0.
    int ReadScanViewFile(const FM::KCStPath& p);
    /// ReadScanViewText: merges every document of text; nothing of a text that is not
    /// valid YAML. Always 0.
    int ReadScanViewText(std::string_view text);
    /// ReadScanViewResource: the container's resource as YAML; readFromResource := 1.
    /// -3000 (eRMResNotFound) when there is none, the acquisition's code when it fails.
    int ReadScanViewResource(RM::KTResContainerRef container, const KCResKey& key);
    /// WriteScanViewFile: the YAML form replaces the file at path in one step (written
    /// beside it, then renamed; parent folders made). 0 or the write's code; a form that
    /// cannot be made (-7861) leaves the file as it was.
    int WriteScanViewFile();
    /// GetScanViewText: text := the YAML form as WriteScanViewFile writes it; 0, or -7861
    /// (eInvalidFileFormatProblem) when the emitter refuses a text (text then empty).
    int GetScanViewText(std::string& text) const;
    /// AddLabFolders: with the feature flag "ScanLabFolder" on, each folder's sibling
    /// "__LAB__" (one level up, then "__LAB__") is added to the folders.
    void AddLabFolders();
    /// ApplyToScanResults: bundles with components whose path misses every include_only
    /// entry lose their components and get reject bit 18; then those whose path holds an
    /// exclude entry lose them and get bit 19. Bundles without components are not
    /// touched. Always 0.
    int ApplyToScanResults(std::vector<KCScannedBundle>& bundles) const;
    /// MatchesIncludeOnly: true for an empty include_only list, or when the normalised
    /// text contains a non-empty normalised entry (matched := the entry as written).
    bool MatchesIncludeOnly(std::string_view text, KCFixedString<255>& matched) const;
    /// MatchesExclude: the same over exclude; false for an empty list.
    bool MatchesExclude(std::string_view text, KCFixedString<255>& matched) const;
    /// NormalizeFilterText: text cut at capacity bytes, '\' made '/', A-Z made lower case.
    static std::string NormalizeFilterText(std::string_view text, size_t capacity);

    FM::KCStPath path;
    FolderSet folders;
    TextList include_only;
    TextList exclude;
    TextList include_guid;
    TextList exclude_guid;
    int readFromResource = 0;
};

}  // namespace KSC
KV_END_NAMESPACE
