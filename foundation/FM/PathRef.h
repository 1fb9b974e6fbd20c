// foundation/FM/PathRef.h: path references of the file manager, their texts, parts,
// relations and file-system questions, and Windows shortcuts.
//
// A path reference (KTPathType*) is a heap object holding one Windows path in UTF-16.
// Whoever receives one from a creating function owns it and frees it with
// FM::DisposePathRef. All path arithmetic follows the Windows path grammar of the
// platform layer (kvplat::WinPath: root name, root directory, elements, lexical
// normalisation, textual append). The disk is reached through the platform layer's
// drive map only when a function asks the file system something.
//
// Validity: a reference is valid when it is non-null and its path has a root name (a
// drive such as C: or a network root such as \\server) and a non-empty part after the
// root. C:\ and C: alone, \dir and dir\file are not valid; every creating function
// refuses to hand out an invalid path (-1032 eFMIncompletePath).
//
// Texts: texts handed in and out are UTF-8 (the file-system code page here). A text
// handed in that is not well-formed UTF-8 is refused with -1009
// (eFMTranslateFileNameFailed) instead of being changed. Path texts are at most 1023
// bytes (they live in KCFixedString<1023>): a longer text handed in, and a path whose
// text would be longer, are refused with -1024 (eFMPathTooLong) rather than cut, since a
// cut path names another file. Texts handed out into a smaller fixed string are cut
// before the first character that does not fit whole, never inside one.
//
// Errors:  every function returns an int code (0 success) or a bool, and never throws.
//          Failures that the platform layer reports for the file system are turned into
//          library codes by FM::ConvertFileSystemError; failures of the system's own
//          services (the shortcut reader and writer) go through ConvertErrorWIN.
// Threads: [any thread]; a reference is used by one thread at a time. The only shared
//          state is the "lnk" text, made once on first use.
// Owner:   the receiver of every created reference; texts are written into the
//          caller's fixed strings.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/FM/KECreateFlags.h"
#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"
#include "platform/WinPath.h"

KV_BEGIN_NAMESPACE

/// KTPathType: the opaque path reference. Only file-manager code looks inside.
struct KTPathType {
    kvplat::WinPath path;
};

namespace FM {

// ---- converting file-system failures

/// ConvertFileSystemError: the library code for a Windows error number that the platform
/// layer reported for a file-system query: 0 -> 0; 3, 4 -> -1006; 5 -> -1025; 6, 7 ->
/// -1002; 8 -> -1007; 9 -> -1003; 10 -> -1028; 11 -> -1019; 12 -> -1027; 13, 14 ->
/// -4009; any other number -> -1 (eGenericErr).
int ConvertFileSystemError(unsigned long value);

// ---- creating and freeing references

/// CreatePathRef: base plus a relative part (may hold several levels and ".."), appended
/// textually and normalised lexically. When out already holds base the work is done in
/// place; otherwise out receives a new reference (a reference it held before is not
/// released). -4003 for a null base (out untouched); -1032 when the result is no valid
/// path; -1024 when its text would be over 1023 bytes; -1009 for a relative part that is
/// not UTF-8. After any failure but a null base,
/// out is null and the working reference is freed (also when it was base itself).
int CreatePathRef(KTPathType* base, const char* relative, KTPathType*& out);
#if KV_BUILD == 15
int CreatePathRef(KTPathType* base, std::string_view relative, KTPathType*& out);
#endif

/// CreatePathRefFromString: a new reference from a UTF-8 text, lexically normalised;
/// with normalise set the text first goes through NormalizePathString. out is null first.
/// Build 13: -4003 for a null text, -1031 for an empty one; build 15: -1 for both. -1032
/// when the result is no valid path; NormalizePathString's code unchanged; -1024 for a
/// text, or a resulting path text, over 1023 bytes.
int CreatePathRefFromString(const char* text, KTPathType*& out, bool normalise);
#if KV_BUILD == 15
/// The same for a text view; an empty view gives -4003.
int CreatePathRefFromString(std::string_view text, KTPathType*& out, bool normalise);
#endif

/// NormalizePathString: out = the long form of an existing path (there are no short
/// names here: the text itself) or the text itself when nothing is there. -1024 when
/// the path exists and its long form needs more than 260 characters (out unchanged);
/// -1009 for a text that is not UTF-8; -1024 for a text over 1023 bytes (out unchanged).
/// Null is empty.
#if KV_BUILD == 15
int NormalizePathString(std::string_view text, KCFixedString<1023>& out);
#else
int NormalizePathString(const char* text, KCFixedString<1023>& out);
#endif

/// UnNormalizePathString: removes a leading "\\?\", then a leading "//?/". Returns 0.
int UnNormalizePathString(KCFixedString<1023>& text);

/// DisposePathRef: frees a non-null reference and nulls the variable. Returns 0.
int DisposePathRef(KTPathType*& ref);

/// ChangeExtension: replaces the extension of the path's leaf in place ("xml" and ".xml"
/// alike; "" only removes it). A null path does nothing. Returns 0 (also for a null or
/// non-UTF-8 extension, which change nothing), or -1024 when the new path text would be
/// over 1023 bytes (the path stays as it was).
int ChangeExtension(KTPathType* path, const char* extension);

// ---- texts (each returns out's text; cut at out's capacity; a null reference empties
//      out, except in GetPathAsString and GetExtension, which leave it as it was)

const char* GetPathAsString(KTPathType* ref, KCFixedString<1023>& out);        // as stored
const char* GetNativePathAsString(KTPathType* ref, KCFixedString<1023>& out);  // "\" only
/// GetNativePathAsWstring: the native text in UTF-16, uncut; empty for null.
std::u16string GetNativePathAsWstring(KTPathType* ref);
/// GetPathAsPosixString: "/" + the text with "/" separators and no ":" (C:\a b\c gives
/// /C/a b/c).
const char* GetPathAsPosixString(KTPathType* ref, KCFixedString<1023>& out);
const char* GetLeaf(KTPathType* ref, KCFixedString<255>& out);       // last element
const char* GetBase(KTPathType* ref, KCFixedString<255>& out);       // leaf without extension
const char* GetExtension(KTPathType* ref, KCFixedString<255>& out);  // without its dot
/// GetParentDirectory: the native text of the whole parent path (C:\a for C:\a\b.txt).
const char* GetParentDirectory(KTPathType* ref, KCFixedString<255>& out);

// ---- comparisons and relations

/// IsSameExtension: the first 15 bytes of each text, lower-cased, are equal (null is "").
bool IsSameExtension(const char* a, const char* b);
/// IsSamePath: both non-null and equal element by element (exact, case-sensitive). The
/// "." element that a path ending in a separator carries names the folder itself and is
/// not compared (C:\dir\ is the same path as C:\dir).
bool IsSamePath(KTPathType* a, KTPathType* b);
/// IsSameFile: both name the same existing object; false on any failure.
bool IsSameFile(KTPathType* a, KTPathType* b);
/// IsPathContained: inner is outer itself or lies inside it (elements compared exactly);
/// false when either is null or inner's text is shorter than outer's. A trailing "."
/// element of either path is not compared (C:\dir\ contains C:\dir\x.txt).
bool IsPathContained(KTPathType* outer, KTPathType* inner);
/// GetRelativeDifference: out = the relative text that leads from start to target,
/// worked out element by element: one ".." for each element of start after the elements
/// both share, then the rest of target, joined by "\" (C:\a\b to C:\a\b\c\d gives c\d;
/// C:\a\b\c to C:\a\x\y gives ..\..\x\y; C:\a\b to C:\a\bc\d gives ..\bc\d; a path to
/// itself gives ""). Paths with different roots have no relative text: out = target's
/// native text. out is emptied first; -4003 when either is null, else 0.
int GetRelativeDifference(KTPathType* start, KTPathType* target, KCFixedString<1023>& out);

// ---- questions to the file system (nothing is changed)

bool IsValid(KTPathType* ref);
/// DoesFileExist: non-null and something is there; a status that cannot be read is absent.
bool DoesFileExist(KTPathType* ref);
bool IsFile(KTPathType* ref);    // valid, exists, no folder
bool IsFolder(KTPathType* ref);  // valid and a folder
/// IsLocked: locked = the read-only attribute. locked is false first. -4003 null, -1002
/// nothing there; other failures of the status query through ConvertFileSystemError (0
/// becoming -1), of the attribute query through ConvertErrorWIN.
int IsLocked(KTPathType* ref, bool& locked);
/// GetPermissions: the POSIX-style bits derived from the read-only attribute as on
/// Windows (0444, plus 0222 unless read-only, plus 0111 for .exe .com .bat .cmd).
/// -1002 for an invalid reference or nothing there; out is written only on success.
int GetPermissions(KTPathType* ref, int& permissions);
/// GetFileLastWriteTimeFromPathRef: seconds since 1970-01-01 UTC; time = 0 first;
/// -4003 null; failures through ConvertFileSystemError, 0 becoming -1.
int GetFileLastWriteTimeFromPathRef(KTPathType* ref, long long& time);
/// GetFileSizeFromPathRef: size = 0 first; -1020 unless IsFile; failures as above.
int GetFileSizeFromPathRef(KTPathType* ref, unsigned long long& size);

// ---- Windows shortcuts: the file-system links of this library (symbolic links of the
//      host are not links here)

/// GetWinShortcutExtension: "lnk", made once on first use.
const KCFixedString<255>& GetWinShortcutExtension();
/// IsWinShortcut: valid, extension exactly "lnk", exists, and resolves.
bool IsWinShortcut(KTPathType* ref);
bool IsFileSystemLink(KTPathType* ref);  // IsWinShortcut
/// ResolveFileSystemLink: ResolveWinShortcut of a shortcut, else -1033.
int ResolveFileSystemLink(KTPathType* link, KTPathType*& target);
/// ResolveWinShortcut: target = a new reference to the shortcut's target (normalised).
/// ".lnk" is added to a path without it. -4003 null link; -1002 no file there; texts of
/// 260 characters or more and unreadable or malformed shortcuts give ConvertErrorWIN of
/// the system's result (-1); the creation codes of CreatePathRefFromString. target is
/// only written by the final creation (null when that fails).
int ResolveWinShortcut(KTPathType* link, KTPathType*& target);
/// CreateFileSystemLink: writes a shortcut at link to target, with the target's leaf as
/// description and arguments (null is ""). When link's extension is not "lnk", ".lnk"
/// is added: the caller's reference is freed and link takes a new one. flags are not
/// used. -4003 for a null target or link; write failures give ConvertErrorWIN of the
/// system's result (-1).
int CreateFileSystemLink(KTPathType* target, KECreateFlags flags, KTPathType*& link, const char* arguments);

}  // namespace FM

KV_END_NAMESPACE
