// The images kept for transactions. They are not stored in the document: each is a file
// named by the transaction's sequence number ("1234.jpg") in the document's transactions'
// pictures folder (gTransactionImagesFolderSpec), which the application shell names
// while a document is open; while it names nothing, no transaction has an image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mactypes.h"

class CFileSpec;

// The first existing image file of the transaction, trying the extensions jpg, pdf, png,
// jpeg, bmp, psd, tiff, tif and gif in that order; false, `file` marked not good, when
// there is none or the folder is missing.
bool FindTransactionImageFileForSeq(int32_t sequence, CFileSpec* file);
// A new handle holding the whole image file, or null when there is none or it cannot be
// read. The caller disposes it.
Handle LoadTransactionImageForSeq(int32_t sequence);
// Deletes every image file of the transaction, whatever its extension, stopping at one
// that cannot be deleted.
void RemoveTransactionImageFileForSeq(int32_t sequence);
// Stores the bytes as the transaction's image "<sequence>.<extension>": written to a new
// file of its own in the pictures folder, flushed, then renamed into place, after which
// the transaction's files of other extensions go (the finder would come upon a stale one
// first). A failure leaves the stored image as it was and answers the error.
OSErr CreateTransactionImageFileForSeq(int32_t sequence, const void* bytes, size_t length,
                                       const char* extension);
// The same with the whole of a file, taking its extension ("jpg" for a file without one).
OSErr CopyTransactionImageFileForSeq(int32_t sequence, CFileSpec* source);
// For tests: reached with "rename" once the new image is flushed and before it replaces
// the stored one. The program sets none.
extern void (*gImageStoreCrashPoint)(const char* where);
