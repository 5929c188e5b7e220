// The images kept for products, user keys and transactions. They are not stored in the
// document: each is a file in one of the document's pictures folders (magicfolders.h),
// which the application shell names while a document is open; while a folder names
// nothing, nothing in it has an image. A product's image is "<code>.<extension>", a user
// image "<key>.<extension>" (the key escaped: see KeyedImageFileName), a transaction's
// "<sequence>.<extension>".
//
// A new image is always written to a file of its own, flushed and renamed into place;
// only then are the record's files of other extensions removed, so a crash or a refused
// file leaves the old image or the new one, whole. A link planted in the folder is
// replaced by the rename, never written through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/mactypes.h"

class CFileSpec;

// Image files larger than this are damaged as far as the program is concerned: never
// loaded, copied or decoded.
constexpr size_t kMostImageBytes = 64u << 20;

// Services the layers above lend the image store.
struct ImageFileHooks {
  // Shrinks the image to what a 1024 × 1024 box needs and takes its more compact
  // encoding, in place. Unset: images are stored as given.
  void (*optimiseGraphic)(Handle data) = nullptr;
  // Makes the open document's plug-ins and pictures folders; unset, folders are not made.
  void (*makePictureFolders)() = nullptr;
};
extern ImageFileHooks gImageFileHooks;

// The extension of the data's kind by its first bytes: "pdf", "jpg", "png", "gif", "psd",
// "bmp" or "tif"; "" when the kind is not recognised or there are fewer than 4 bytes.
std::string GetTypeForImageData(Handle data);
std::string GetTypeForImageBytes(const void* bytes, size_t length);

// "<key>.<extension>" with each of * < > : / \ | and NUL written "@" and two lower-case
// hex digits ("@" itself stays: stored names rely on it). "" when the result is longer
// than a file name may be: two long keys would otherwise share one cut name.
std::string KeyedImageFileName(const unsigned char* key, const char* extension);

// Products (kind "product") and user images (any other kind), by code or key (P-strings).
bool FindProductImageFileForCode(const unsigned char* code, CFileSpec* file);
bool FindUserImageFileForKey(const unsigned char* key, CFileSpec* file);
Handle LoadProductImageForCode(const unsigned char* code);
Handle LoadUserImageForKey(const unsigned char* key);
void RemoveProductImageFileForCode(const unsigned char* code);
void RemoveUserImageFileForKey(const unsigned char* key);
void RemoveKeyedImageFile(const unsigned char* key, const std::string& kind);
// Makes the key's image a copy of an image file (PDF, PNG, JPEG, GIF, TIFF or BMP by its
// name), optimised unless it is a PDF; the stored name's extension follows the bytes
// written. A refused or unreadable file is logged and leaves the old image.
OSErr CopyKeyedImageFile(const unsigned char* key, CFileSpec& source, const std::string& kind);
OSErr CopyProductImageFileForCode(const unsigned char* code, CFileSpec& source);
OSErr CopyUserImageFileForKey(const unsigned char* key, CFileSpec& source);

// Transactions, by sequence number: the first existing image file, trying the extensions
// jpg, pdf, png, jpeg, bmp, psd, tiff, tif and gif in that order; false, `file` marked not
// good, when there is none or the folder is missing.
bool FindTransactionImageFileForSeq(int32_t sequence, CFileSpec* file);
// A new handle holding the whole image file, or null when there is none, it cannot be
// read or it is too large. The caller disposes it.
Handle LoadTransactionImageForSeq(int32_t sequence);
// Deletes every image file of the transaction, whatever its extension, stopping at one
// that cannot be deleted.
void RemoveTransactionImageFileForSeq(int32_t sequence);
// Stores the bytes as the transaction's image, optimised unless they are a PDF; the
// extension is the kind of the bytes written, else the one given. A failure leaves the
// stored image as it was and answers the error.
OSErr CreateTransactionImageFileForSeq(int32_t sequence, const void* bytes, size_t length,
                                       const char* extension);
// Image data as the transaction's image: fewer than 6 bytes (or none) only remove the old
// image; data of a kind not recognised is stored as "<sequence>.jpg".
OSErr CreateTransactionImageFileForSeq(int32_t sequence, Handle data);
// The same with the whole of an image file, accepted by its name as for keyed images.
OSErr CopyTransactionImageFileForSeq(int32_t sequence, CFileSpec* source);

// A document is never held by a server here: these do nothing.
inline void StoreProductImageForCode(const unsigned char*) {}
inline void StoreUserImageForKey(const unsigned char*) {}
inline void UploadProductImageFileForCode(const unsigned char*) {}
inline void UploadUserImageFileForKey(const unsigned char*) {}
inline void StoreTransactionImageForSeq(int32_t) {}
inline void UploadTransactionImageFileForSeq(int32_t) {}

// For tests: reached at each step of a store ("read", "optimised", "written", "rename",
// "removed"). The program sets none.
extern void (*gImageStoreCrashPoint)(const char* where);
