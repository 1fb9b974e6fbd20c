// foundation/FM/KECreateFlags.h: how a file-manager function creates a file.
#pragma once
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// KECreateFlags: the creation disposition of a file, a plain integer at the interface.
/// 0 opens the file and creates it when missing, 1 creates a new file and fails when it
/// exists, 2 creates the file and truncates an existing one; other values request no
/// disposition, and the system rejects the request.
enum KECreateFlags : int {
    eOpenOrCreate = 0,
    eCreateNew = 1,
    eCreateAlways = 2,
};

KV_END_NAMESPACE
