// Files an instance keeps only while it runs (a document's working copy, the probe of a
// folder's permissions, a new document being made) and their removal once their owner is
// gone, so that killed instances leave nothing behind for long.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// The name patterns. Each carries the id of the process that made the file.
inline constexpr char kTemporaryFolderLeaf[] = ".quillstack-temp";
inline constexpr std::string_view kFolderProbePrefix = ".QuillstackPermissionProbe_";
inline constexpr std::string_view kNewDocumentPrefix = ".qs-new-";

// A mkstemp template for a file of this process in folder: "<folder>/<prefix><pid>.XXXXXX".
std::string OwnedTempTemplate(const std::string& folder, std::string_view prefix);

// The id of the process that made a file of one of these names: a working copy
// (".<name>.<pid>.<date><counter>.temp"), a folder probe or a new document; 0 when the name
// is not one of them, -1 when it is one made without an id (by an older version).
pid_t LeftoverOwner(std::string_view name);

// Whether the owner of the file at path is gone: no process holds a lock on the file, and
// the owner is no process that was running when the file was last written (the id may have
// been given to another process since). A file without an owner's id is gone only when
// nobody holds it and it was last written an hour ago or more.
bool LeftoverOwnerIsGone(const std::string& path, pid_t owner);

// Removes the leftovers of gone owners directly in folder; how many were removed.
int RemoveLeftoversIn(const std::string& folder);

// Removes the leftovers of gone owners beside a document and in its temporary folder.
int RemoveLeftoversAround(const std::string& documentPath);
