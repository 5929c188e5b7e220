// JSON values for scripts and for the in-use marker of shared documents: a lenient reader
// (single quotes, "//" comments, trailing commas, empty places as null) into a value
// model, and the tagged XML that the scripting language's JSON_AsXML writes from it.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jsonxx {

class Value;

// Ordered by member name in byte order; each value owned. Copies are deep.
class Object {
 public:
  Object() = default;
  Object(const Object& other) { import(other); }
  Object& operator=(const Object& other);
  void reset() { members.clear(); }
  // Adds a deep copy of each member, replacing one of the same name.
  void import(const Object& other);
  static bool parse(std::istream& input, Object& object);
  // Format 4: the tagged XML, under `header` (empty: the XML declaration) with `attributes`
  // added to the root's opening tag.
  std::string xml(int format, const std::string& header = "", const std::string& attributes = "") const;

  std::map<std::string, std::unique_ptr<Value>> members;
};

class Array {
 public:
  Array() = default;
  Array(const Array& other) { import(other); }
  Array& operator=(const Array& other);
  size_t size() const { return values.size(); }
  void reset() { values.clear(); }
  // Appends deep copies of the other array's values.
  void import(const Array& other);
  static bool parse(std::istream& input, Array& array);
  std::string xml(int format, const std::string& header = "", const std::string& attributes = "") const;

  std::vector<std::unique_ptr<Value>> values;
};

class Value {
 public:
  enum Kind { NUMBER_ = 0, STRING_ = 1, BOOL_ = 2, NULL_ = 3, ARRAY_ = 4, OBJECT_ = 5, INVALID_ = 6 };

  Value() = default;
  Value(const Value& other) { import(other); }
  Value& operator=(const Value& other);
  ~Value() = default;

  void reset();
  // Makes this value a deep copy of the other.
  void import(const Value& other);
  // One JSON value from the input (string form: from its start, ignoring what follows).
  // False, with the value left invalid, when it does not parse.
  static bool parse(std::istream& input, Value& value);
  bool parse(const std::string& text);

  Kind type = INVALID_;
  long double number_value = 0;
  std::string string_value;
  bool bool_value = false;
  std::unique_ptr<Array> array_value;
  std::unique_ptr<Object> object_value;
};

// JSON text (an object or an array) as XML; the header alone when it is neither.
std::string xml(const std::string& json, int format = 4);
std::string xml(std::istream& input, int format = 4);

}  // namespace jsonxx
