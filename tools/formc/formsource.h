// The form template compiler's work: reading the readable source of form templates
// (resources/forms/README.md gives the syntax), writing each as the flattened blob list
// the framework reads (framework/forms/formtemplate.cpp gives the records), and writing the
// table of compiled templates as a C++ source. Any fault in a source stops it, naming the
// file and line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FormSourceError {
  std::string file;
  int line = 0;
  std::string message;

  std::string Text() const;  // "file:line: message"
};

struct CompiledForm {
  int16_t number = 0;
  std::string file;  // the path as given
  int line = 0;      // the header's line
  std::vector<unsigned char> bytes;
};

// Compiles the text of one source file. The file's name (its last part
// <number>-<name>.txt) gives the form number the header must state.
bool CompileFormSource(const std::string& path, const std::string& text, CompiledForm* form,
                       FormSourceError* error);

// Reads and compiles each file, in form-number order; two files of one number are an error.
bool CompileFormFiles(const std::vector<std::string>& paths, std::vector<CompiledForm>* forms,
                      FormSourceError* error);

// A C++ source defining the BuiltInFormTemplate array named table (an identifier): the
// forms in the order given, ended by an entry numbered 0.
std::string FormTableSource(const std::vector<CompiledForm>& forms, const std::string& table);
