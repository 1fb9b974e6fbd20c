// foundation/FM/detail/PathAccess.h: what the file manager's file and folder functions need
// of a path reference beyond the public path functions: its text, its parent, a child, and
// the conversion of the path library's failures.
#pragma once
#include <string>
#include <string_view>

#include "foundation/FM/PathRef.h"

KV_BEGIN_NAMESPACE
namespace FM::detail {

/// WinText: the Windows path text of a non-null reference.
inline const std::u16string& WinText(KTPathType* path) { return path->path.Text(); }

/// NewLexicalParent: a new reference to the path without its last element (not
/// normalised, not checked for validity); null for a null reference or when memory runs
/// out. The caller owns it.
KTPathType* NewLexicalParent(KTPathType* path);

/// IsExistingDriveRoot: whether the reference names a drive root such as C:\ (a drive
/// letter, a colon and the root directory, nothing after them) and that drive is there.
/// A root is no valid path reference, yet folders and files can be made directly in it.
bool IsExistingDriveRoot(KTPathType* path);

/// NewChild: a new reference to the path with one element (UTF-8) appended; null for a
/// null reference or when memory runs out. The caller owns it.
KTPathType* NewChild(KTPathType* path, std::string_view name);

/// Utf8Fit: the length of the longest start of a UTF-8 text that has at most room bytes
/// and ends at a character boundary (the whole text when it fits).
size_t Utf8Fit(std::string_view text, size_t room);

/// AppendCut: appends as much of a UTF-8 text to out as its room allows, cut before the
/// first character that does not fit whole, so that out stays well-formed UTF-8.
void AppendCut(KCFixedStringBase& out, std::string_view text);

/// PathLibraryError: the library code of a failure of the path library (a Windows error
/// number) by the file manager's table; 0 becomes -1, since it stands for a failure.
int PathLibraryError(unsigned long error);

}  // namespace FM::detail
KV_END_NAMESPACE
