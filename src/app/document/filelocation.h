// Whether a document lies on the local disk. A document on a file server (NFS, SMB, a FUSE
// mount) is slow and unsafe to work in, since the working copy and the journal rely on
// renames and flushes a network file system may not honour; the user is warned, not refused.
#pragma once

#include <cstdint>
#include <string>

// Whether a file system of this statfs type is remote.
bool IsRemoteFileSystemType(int64_t type);
// The warning, queued for the idle loop and logged, when the file's volume is remote; when
// its volume cannot be asked about, nothing.
void WarnIfFileNotLocal(const std::string& path);
