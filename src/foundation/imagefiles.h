// The images kept for transactions. They are not stored in the document: each is a file
// named by the transaction's sequence number ("1234.jpg") in the document's transactions'
// pictures folder (gTransactionImagesFolderSpec), which the application shell names
// while a document is open; while it names nothing, no transaction has an image.
#pragma once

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
