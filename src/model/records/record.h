// The record base: one record of one table held in memory, and the only way the rest of
// the program reads and writes stored records. The record image holds the table's fields 4
// and up, each at its schema offset less 16 with nothing between them (fields 0 to 3 live
// in the stored record's header); a record reads and writes that image by field number, as
// text (Fetch, Stash), raw (GetField, SetField) or typed (GetLong, SetMoney, ...), and
// through its selection loads, stores and locks the selection's current record.
//
// Every table has one class derived from CRecord; its constructor names the table, and
// IRecord binds the object to a selection of that table (or to none: a detached record
// works on its image alone). Record classes keep only trivially copyable members, since
// Copy duplicates an object byte for byte before giving it its own image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/core/dates.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CSelection;
class CStringSpace;
struct tFieldSchema;
struct tFileSchema;
struct tSchema;

// Thrown by the writes when the document refuses to store a record: the operation ends,
// its abortable transaction taking back what it wrote.
class RecordNotWritten : public DieException {
 public:
  RecordNotWritten() : DieException("A record could not be written to the document.") {}
};

// A structure readable and writable by field number as text.
class CStructure : public CObject {
 public:
  void IStructure() {}
  virtual void Fetch(int16_t field, StringPtr text);        // the base gives the empty text
  virtual void Stash(int16_t field, ConstStringPtr text);  // the base does nothing
};

// Bytes of the parts a long text field is made of, and the text a long field holds.
inline constexpr int kLongFieldPart = 256;
inline constexpr int kLongFieldMaxText = 1020;
// Fields of this length or more are long text fields.
inline constexpr int kLongFieldLength = 257;

class CRecord : public CStructure {
 public:
  void Dispose() override;  // also disposes of the string space and its selection
  CObject* Copy() override;  // the copy gets its own image and string space
  void Fetch(int16_t field, StringPtr text) override;
  void Stash(int16_t field, ConstStringPtr text) override;

  // Binds the record to a selection of its table (null: detached), marks it new and
  // clears the image.
  virtual void IRecord(CSelection* selection);
  // The image to read or write as a whole: a write after it compares every field.
  virtual unsigned char* ImageBuffer();
  // The image to read.
  const unsigned char* ImageView() const { return ReadBytes(); }
  virtual bool IsGeneric() const;

  // The selection's current record into the image. ReadAtIndex answers the selection's
  // answer; TryReadWithLock answers false, changing nothing, when the lock is refused.
  // ReadError answers why the last read failed (0 when it did not): the image then holds
  // zeros, and Write and the privileged writes refuse it until New or another read.
  virtual void Read();
  OSErr ReadError() const { return readError; }
  virtual bool ReadAtIndex(int32_t index);
  virtual bool TryReadWithLock();
  // Adds the image as a new record, or overwrites the current record with every field
  // but the privileged ones (flag 0x4000). Throws RecordNotWritten when the document refuses
  // to store it (the abortable transaction around the command takes its writes back); the
  // record is left unwritten, a new one still new.
  virtual void Write();
  virtual void New();
  // New's marks with the image kept as it is, without the defaults a record class gives a
  // new record: a copy of another record's stored image.
  void NewKeepingImage();
  virtual void Duplicate();

  // Fetch of a field number taken from document data (a column set, a script, an import):
  // false, with the empty text, for a number that names none of the table's fields, where
  // Fetch stops the program. Fetch stays for the numbers compiled in.
  bool TryFetch(int16_t field, StringPtr text);
  // Fetch into a buffer of size bytes; Stash of a text first cut to fit such a buffer.
  // Neither cuts inside a UTF-8 character.
  virtual void FetchLL(int16_t field, StringPtr text, int16_t size);
  virtual void StashLL(int16_t field, ConstStringPtr text, int16_t size);
  // Whether a user edit or a script may set the field to the proposed text (which a
  // record class may normalise in place). The base allows it only in support mode.
  virtual bool TestMutability(int16_t field, StringPtr proposed);
  virtual void ReplacingField(int16_t field);
  virtual void ReplacedField(int16_t field);
  // The raw value, at most 256 bytes (a string cut to fit, a long one its first part).
  virtual void GetField(int16_t field, void* out);
  // As GetField, but a long or continued text whole, into a buffer of size bytes.
  virtual void GetFieldEx(int16_t field, void* out, uint8_t size);
  virtual void SetField(int16_t field, const void* in);
  // Whether the image's value differs from the stored current record's.
  virtual bool Modified(int16_t field);
  virtual bool IsDeletable();
  virtual bool IsBusy();
  // The colour number of the table's colour field; 0 for a table without one.
  virtual int16_t RColour();
  virtual std::string SearchableFullText(bool flag);
  // Where SearchableFullText takes its text: the stored record as the table file lists it
  // (this base's), the fields of the image buffer alone (AppendSearchableFullText then
  // composes it for whatever image the buffer holds), or more than either gives.
  enum class tFullTextSource : uint8_t { kStoredImage, kFields, kRecord };
  virtual tFullTextSource FullTextSource() const { return tFullTextSource::kStoredImage; }
  // For kFields: the text SearchableFullText answers, appended to text.
  virtual void AppendSearchableFullText(std::string& text, bool flag);
  // For kFields: whether a text without blanks could lie in a part of that text that is no
  // stored text field's (a name or a number it is given as); when not, a record whose
  // stored texts lack it, letter case ignored, cannot hold it.
  virtual bool FullTextMayComposeText(std::string_view text);

  // Throws DieException when the lock is refused.
  void ReadWithLock();
  void Unlock();
  // Reads the current record afresh inside a session transaction; WritePrivileged then
  // stores only the privileged fields, WriteCombined every field, and both end it (and
  // throw RecordNotWritten, as Write does, when the store is refused).
  void ReadForPrivilegedUpdate();
  // The same for the record Read has just loaded, without loading it a second time.
  void BeginPrivilegedUpdate();
  void WritePrivileged();
  void WriteCombined();
  // Rebinds to another selection of the same table.
  void StuffSelection(CSelection* selection);

  // Short texts continued in the string space (previous format) and long text fields.
  // RLongPField/WLongPField work on the given image, at most max bytes in the image.
  void RLongPField(const unsigned char* image, int16_t field, int16_t max, StringPtr text);
  void WLongPField(unsigned char* image, int16_t field, ConstStringPtr text, int16_t max);
  // A long field as a NUL-terminated text of at most 1020 bytes into a buffer of size
  // bytes, with its length.
  // WLongField fills each part with 255 bytes of the text, cut by bytes.
  void RLongField(int16_t field, char* text, int16_t* length, std::size_t size);
  void WLongField(int16_t field, const char* text, int16_t length);
  // Any string field as a whole text; a long field's parts are cut between characters.
  std::string RLongFieldString(int16_t field);
  void WLongFieldString(int16_t field, std::string_view text, int16_t imageMax = 255);

  // Typed access to the image; the field's schema type must match. Texts are P-strings,
  // cut on writing to the field's width less its length byte and never inside a UTF-8
  // character. None of these allocates.
  int32_t GetLong(int16_t field) const;
  void SetLong(int16_t field, int32_t value);
  int16_t GetShort(int16_t field) const;
  void SetShort(int16_t field, int16_t value);
  int8_t GetByte(int16_t field) const;
  void SetByte(int16_t field, int8_t value);
  uint16_t GetTwoLetter(int16_t field) const;
  void SetTwoLetter(int16_t field, uint16_t code);
  tDate GetDate(int16_t field) const;
  void SetDate(int16_t field, tDate date);
  uint32_t GetStamp(int16_t field) const;  // seconds since 1904
  void SetStamp(int16_t field, uint32_t seconds);
  double GetMoney(int16_t field) const;
  void SetMoney(int16_t field, double amount);
  double GetDouble(int16_t field) const;
  void SetDouble(int16_t field, double value);
  float GetFloat(int16_t field) const;
  void SetFloat(int16_t field, float value);
  bool GetBool(int16_t field) const;
  void SetBool(int16_t field, bool value);
  void GetText(int16_t field, StringPtr text) const;  // a long field: its first part
  void SetText(int16_t field, ConstStringPtr text);
  void SetText(int16_t field, std::string_view text);
  ConstStringPtr TextAt(int16_t field) const;  // the stored P-string, in place

  // The record's table and its schema.
  int16_t FileNum() const { return fileNum; }
  int16_t NumFields() const;
  const tFieldSchema& FieldSchema(int16_t field) const;
  int32_t ImageSize() const { return imageSize; }
  // Where a field lies in the image (schema offset less 16).
  int32_t ImageOffset(int16_t field) const;
  bool IsColourField(int16_t field) const;
  bool IsLongField(int16_t field) const;  // 257 bytes or more, or continued (0x0080)

  CSelection* Selection() const { return selection; }
  bool IsNew() const { return newFlag != 0; }
  CStringSpace* StringSpace() const { return stringSpace; }
  uint32_t StringSpaceKey() const { return stringSpaceKey; }

  // Set only while a document of the previous format is open for conversion: record
  // classes whose table has a string-space table then attach one in IRecord.
  static bool useStringspace;

 protected:
  // table: the table the class serves; schema: the schema version it is laid out by.
  explicit CRecord(int16_t table, const tSchema* schema = nullptr);

  // GetText that hands back its buffer, for one-line R accessors.
  StringPtr TextOf(int16_t field, StringPtr out) const {
    GetText(field, out);
    return out;
  }
  // Attaches the previous format's string-space selection (owned by the record).
  void AttachStringSpaceSelection(CSelection* spaceSelection);
  // A new selection of a table of the previous schema in the open document.
  static CSelection* NewStringSpaceSelection(int16_t table);
  // Makes the string space when a string-space selection is attached; false without one.
  bool StringSpaceExists();
  // Keys the string space to the record just read.
  void RekeyStringSpace();
  // The field's place in the image, its number and (unless 0) type checked.
  unsigned char* FieldPtr(int16_t field, int type = 0);
  const unsigned char* FieldPtr(int16_t field, int type = 0) const;
  // The field's schema after checking its number (4 to last) and, unless 0, its type.
  const tFieldSchema& CheckedField(int16_t field, int type) const;

  CSelection* selection = nullptr;
  int16_t newFlag = 0;
  OSErr readError = 0;  // of the last read of the selection's record
  Str255 cacheLine = {};  // the completion line as read for editing
  int32_t privilegedTransaction = -1;  // -1: none open
  CStringSpace* stringSpace = nullptr;
  CSelection* stringSpaceSelection = nullptr;
  uint32_t stringSpaceKey = 0;

 private:
  // The parts that speak to the selection.
  void CheckSelection(CSelection* other) const;  // its table and layout are the record's
  void ClearImage();
  // The image's bytes to read, cleared first when the clear was put off (clearPending).
  const unsigned char* ReadBytes() const {
    if (clearPending) [[unlikely]] ZeroImage();
    return image;
  }
  // The image's bytes to write anywhere, or only within one field.
  unsigned char* Bytes() {
    ReadBytes();
    zeroFrom = imageSize;
    return image;
  }
  unsigned char* FieldBytes(const tFieldSchema& schema);
  // The clear itself, marks left as they are; out of line, so that field access stays small.
  [[gnu::noinline]] void ZeroImage() const;
  void FetchHeaderField(int16_t field, StringPtr text);
  void FetchHeaderRaw(int16_t field, void* out);
  uint32_t SelectionSequenceNumber();
  void WriteWithMask(int16_t mask);
  bool RefuseUnreadImage() const;  // logged
  void EndPrivilegedTransaction();
  static void DisposeSelection(CSelection* selection);
  static CSelection* CopySelection(CSelection* selection);

  void StoreLongText(int16_t field, std::string_view text);
  // Marks of the fields set since the last read.
  void MarkField(int16_t field);
  void MarkAll() { markedCount = -1; }
  void StartMarks();

  int16_t fileNum = 0;
  const tFileSchema* fileSchema = nullptr;
  unsigned char* image = nullptr;
  int32_t imageSize = 0;
  // The clear of a freshly bound image is owed: the first use makes it, a load that fills
  // the image whole forgets it.
  mutable bool clearPending = false;
  // The image's bytes from this offset on are zero (imageSize: none are known to be), so
  // that a read need not clear them again. Every write into the image moves it past what it
  // wrote; a read sets it to the end of what it loaded.
  mutable int32_t zeroFrom = 0;
  // The fields set since the record was read (a count of -1: any may have been) and the
  // stamp of the stored record that read loaded, so that a write compares and copies only
  // those fields instead of the whole record.
  static constexpr int kMostMarkedFields = 8;
  int16_t markedFields[kMostMarkedFields] = {};
  int16_t markedCount = -1;
  uint64_t readStamp = 0;
};

// A record of a table without a class of its own.
class CGenericRecord : public CRecord {
 public:
  explicit CGenericRecord(int16_t table) : CRecord(table) {}
  bool IsGeneric() const override;
};

// The Memo and Lists tables: record classes of their own that add nothing.
class CMemoRecord : public CRecord {
 public:
  CMemoRecord();
};
class CListsRecord : public CRecord {
 public:
  CListsRecord();
};

// The completion caches the record layer keeps current (none: nothing is kept). A record
// read for editing keeps its line; a write adds a new record's line or replaces the kept
// one; an aborted transaction drops them all.
struct RecordCacheHooks {
  void (*makeLine)(CRecord* record, StringPtr line) = nullptr;
  void (*added)(CRecord* record) = nullptr;
  void (*updated)(ConstStringPtr formerLine, CRecord* record) = nullptr;
  void (*dropAll)() = nullptr;
};
extern RecordCacheHooks gRecordCacheHooks;

// The record object that suits a table; the caller then calls its IRecord.
CRecord* MakeNativeRecord(int16_t table);

// Support mode: record tests allow every field change and every deletion while it is on.
// Only a developer build or the support-access feature turns it on.
bool HaveGodMode();

// Whether a record window other than the caller's has the code of that table open; set by
// the window layer (none: no window has).
extern bool (*gCodeUsedInOpenRecord)(int16_t table, ConstStringPtr code);

// Every character above 31 (the empty text is clean); the second also allows 10, 11, 13.
bool IsCleanString(ConstStringPtr text);
bool IsCleanStringAllowReturns(ConstStringPtr text);

// Two-letter codes: first letter in the high byte, a blank for a missing second letter;
// the empty text is 0 and a third letter is ignored.
uint16_t Str2Type(ConstStringPtr text);
void Type2Str(uint16_t code, StringPtr text);
constexpr uint16_t TwoLetterCode(const char (&letters)[3]) {
  return uint16_t((uint8_t(letters[0]) << 8) | uint8_t(letters[1]));
}
