// Re-encoding image data: its kind and size, JPEG and PNG encodings, thumbnails, the more
// compact encoding of the two, and the shrinking of large images to what a target needs.
#pragma once

#include <cstdint>

#include "foundation/core/geometry.h"
#include "platform/mactypes.h"

typedef struct _cairo_surface cairo_surface_t;

// 0 without a handle; 1 for an empty handle or data that is not PDF; else the PDF's pages
// (0 when it does not load).
int GetPDFPageCount(Handle data);
// Disposes the handle and clears the reference.
void ForgetPicture(Handle& data);
// (0, 0, height, width); empty when the size cannot be read.
void GetImageSize(Handle data, LongRect* frame);
// 'PDF ', 'PNG ', or 'JPEG' for JPEG and every other kind; hasAlpha (when given) whether
// the image has an alpha channel (false when it does not decode).
OSType QTGetType(Handle data, uint8_t* hasAlpha);
// New handles with the image re-encoded; null when the data holds no image.
Handle QTGetJPEG(Handle data);
Handle QTGetPNG(Handle data);
// The image encoded as PNG for 'PNG ', else JPEG; null when it cannot be encoded.
Handle CGImageToHandle(cairo_surface_t* image, OSType type);
// A thumbnail of the whole image whose larger side is the larger of the rectangle's width
// and height, encoded as the type; null when it cannot be made.
Handle QTGetSmallerImage(Handle data, const LongRect* size, OSType type);
// 'PNG ' or 'JPEG'; unless the image has alpha, the data re-encoded in that type goes to
// recoded when it is given (the caller disposes it).
OSType DeterminBestCompressionType(Handle data, Handle* recoded);
// Shrinks the image to what the target (1024 × 1024 without one) needs and takes the more
// compact encoding, in the same handle; true when the data was examined for replacement.
bool OptimiseGraphic(Handle data, const LongRect* target);
