// The general pasteboard without a window system: an ordered list of types, each with its
// bytes, that other programs may replace at any time. A window toolkit backs it with the
// system clipboard; tests read and script it (including another program taking it over).
// Also the image conversion the clipboard needs: TIFF from other programs becomes PNG.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using Bytes = std::vector<uint8_t>;

// Pasteboard types the program uses beside its own private ones.
inline constexpr char kPasteboardTypeString[] = "text/plain;charset=utf-8";
inline constexpr char kPasteboardTypePNG[] = "image/png";
inline constexpr char kPasteboardTypeJPEG[] = "image/jpeg";
inline constexpr char kPasteboardTypeTIFF[] = "image/tiff";
inline constexpr char kPasteboardTypePDF[] = "application/pdf";

// The system clipboard behind the general pasteboard, as a window toolkit provides it.
class PasteboardBackend {
 public:
  virtual ~PasteboardBackend() = default;
  // This program now owns the clipboard with these types; their data is served on
  // request from the pasteboard (OwnData).
  virtual void Claim(const std::vector<std::string>& types) = 0;
  // Another program's data of a type it offers; none when it cannot be had.
  virtual std::optional<Bytes> ReadOther(const std::string& type) = 0;
};

class Pasteboard {
 public:
  static Pasteboard& General();
  // The general pasteboard's backend; null: headless.
  static void SetBackend(PasteboardBackend* backend);

  void ClearContents();
  // Adds the types without clearing what is there.
  void AddTypes(const std::vector<std::string>& types);
  // Clears the pasteboard and declares these types as its only ones.
  void DeclareTypes(const std::vector<std::string>& types);
  // False when the type was not added or declared.
  bool SetData(const std::string& type, Bytes data);
  std::optional<Bytes> DataForType(const std::string& type) const;
  bool HasType(const std::string& type) const;
  const std::vector<std::string>& Types() const { return types_; }
  // Counts every change of owner or contents.
  int ChangeCount() const { return changeCount_; }

  // Another program takes the pasteboard over with this data (tests).
  void TakeOverByOtherOwner(const std::string& type, Bytes data);

  // The backend's side. Another program took the clipboard over offering these types (none
  // until its targets are known); its data is read when asked for.
  void OwnedElsewhere(std::vector<std::string> types);
  bool OwnedHere() const { return ownedHere_; }
  // What this program put there, for serving it.
  std::optional<Bytes> OwnData(const std::string& type) const;

 private:
  PasteboardBackend* Backend() const;
  void Claim();
  bool ownedHere_ = true;
  std::vector<std::string> types_;
  std::map<std::string, Bytes> data_;
  int changeCount_ = 0;
};

// Decodes an image in any format the image loader reads (TIFF among them) and encodes it
// as PNG; false when the data cannot be decoded.
bool ConvertImageToPNG(const Bytes& image, Bytes* png);
// Encodes an RGBA image (rows of width × 4 bytes) as TIFF, for tests and exports.
bool EncodeRGBAAsTIFF(const uint8_t* rgba, int width, int height, Bytes* tiff);

}  // namespace platform
