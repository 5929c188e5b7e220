// The headless general pasteboard, and image conversion through gdk-pixbuf.
#include "platform/pasteboard.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace platform {

namespace {
// Keeps a list of offered types with the bytes for them, and converts images to PNG or TIFF in
// memory. An ownership flag decides where reads go: to the local data while it is set, otherwise
// to the backend if there is one. Clearing or adding types claims ownership, and SetData accepts
// only a type already listed, so types must be declared before their data. Changes of content or
// owner raise the change count.
PasteboardBackend* gBackend = nullptr;
}

Pasteboard& Pasteboard::General() {
  static Pasteboard pasteboard;
  return pasteboard;
}

void Pasteboard::SetBackend(PasteboardBackend* backend) { gBackend = backend; }

PasteboardBackend* Pasteboard::Backend() const {
  // Only the general pasteboard reaches the backend; any other instance works on its own data
  // alone.
  return this == &General() ? gBackend : nullptr;
}

void Pasteboard::Claim() {
  ownedHere_ = true;
  if (PasteboardBackend* backend = Backend()) backend->Claim(types_);
}

void Pasteboard::ClearContents() {
  types_.clear();
  data_.clear();
  ++changeCount_;
  Claim();
}

void Pasteboard::AddTypes(const std::vector<std::string>& types) {
  // Another program's types cannot be kept beside ours: we would not have their data.
  if (!ownedHere_) {
    types_.clear();
    data_.clear();
  }
  for (const std::string& type : types)
    if (!HasType(type)) types_.push_back(type);
  ++changeCount_;
  Claim();
}

void Pasteboard::DeclareTypes(const std::vector<std::string>& types) {
  // Both steps claim and count, so one declaration raises the change count by 2 and claims a
  // backend twice, first with an empty list and then with the new types.
  ClearContents();
  AddTypes(types);
}

bool Pasteboard::SetData(const std::string& type, Bytes data) {
  if (!ownedHere_ || !HasType(type)) return false;
  data_[type] = std::move(data);
  ++changeCount_;
  return true;
}

std::optional<Bytes> Pasteboard::DataForType(const std::string& type) const {
  if (!ownedHere_) {
    PasteboardBackend* backend = Backend();
    if (!backend || !HasType(type)) return std::nullopt;
    return backend->ReadOther(type);
  }
  return OwnData(type);
}

std::optional<Bytes> Pasteboard::OwnData(const std::string& type) const {
  if (!ownedHere_) return std::nullopt;
  auto found = data_.find(type);
  // A type can be listed before its data is set, so a missing entry gives no value rather than
  // empty bytes.
  if (found == data_.end()) return std::nullopt;
  return found->second;
}

bool Pasteboard::HasType(const std::string& type) const {
  return std::find(types_.begin(), types_.end(), type) != types_.end();
}

void Pasteboard::TakeOverByOtherOwner(const std::string& type, Bytes data) {
  types_ = {type};
  data_.clear();
  data_[type] = std::move(data);
  ownedHere_ = true;  // the data is at hand: nothing to ask a backend
  ++changeCount_;
}

void Pasteboard::OwnedElsewhere(std::vector<std::string> types) {
  types_ = std::move(types);
  data_.clear();
  // With the flag off, SetData refuses until types are claimed here again.
  ownedHere_ = false;
  ++changeCount_;
}

namespace {

gboolean AppendToBytes(const gchar* buffer, gsize count, GError**, gpointer data) {
  auto* out = static_cast<Bytes*>(data);
  out->insert(out->end(), buffer, buffer + count);
  return TRUE;
}

bool Save(GdkPixbuf* pixbuf, const char* format, Bytes* out) {
  out->clear();
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save_to_callback(pixbuf, AppendToBytes, out, format, &error, nullptr);
  if (error) g_error_free(error);
  return saved;
}

}  // namespace

bool ConvertImageToPNG(const Bytes& image, Bytes* png) {
  if (image.empty()) return false;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool loaded = gdk_pixbuf_loader_write(loader, image.data(), image.size(), &error);
  // Also resets the pointer to null, as GLib requires before it is passed to the close call.
  if (error) g_clear_error(&error);
  // Closing reports a truncated image as an error too.
  loaded = gdk_pixbuf_loader_close(loader, &error) && loaded;
  if (error) g_clear_error(&error);
  // The loader owns this pixbuf, so encoding has to finish before the loader is released.
  GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  bool converted = pixbuf && Save(pixbuf, "png", png);
  g_object_unref(loader);
  return converted;
}

bool EncodeRGBAAsTIFF(const uint8_t* rgba, int width, int height, Bytes* tiff) {
  if (!rgba || width <= 0 || height <= 0) return false;
  // Wraps the caller's pixels without copying them; with no destroy function they remain the
  // caller's to free. Rows are packed at 4 bytes per pixel, so a width of 100 gives a stride of
  // 400.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgba, GDK_COLORSPACE_RGB, TRUE, 8, width, height,
                                               width * 4, nullptr, nullptr);
  bool saved = pixbuf && Save(pixbuf, "tiff", tiff);
  if (pixbuf) g_object_unref(pixbuf);
  return saved;
}

}  // namespace platform
