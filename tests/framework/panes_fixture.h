// Forms with the pane kinds made by their real makers (picture wells, sliders, tab
// controls, list pictures), the fixture form of those kinds, and image data of every kind
// a picture takes, made in memory.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/form_fixture.h"
#include "framework/forms/formmakers.h"
#include "framework/views/picture.h"
#include "platform/memory.h"
#include "platform/urlopen.h"
#include "platform/webview.h"

namespace qs_test {

constexpr int16_t kPanesForm = 140;

// The fixture forms of tests/fixtures/forms/panes, compiled as the build does.
inline const BuiltInFormTemplate* PanesFormTemplates() {
  static std::vector<CompiledForm> forms;
  static std::vector<BuiltInFormTemplate> table;
  if (table.empty()) {
    FormSourceError error;
    if (!CompileFormFiles({FixturePath("forms/panes/140-panes.txt")}, &forms, &error))
      ADD_FAILURE() << error.Text();
    for (const CompiledForm& form : forms)
      table.push_back({form.number, form.bytes.data(), form.bytes.size(), form.file.c_str()});
    table.push_back({0, nullptr, 0, nullptr});
  }
  return table.data();
}

using ImageBytes = std::vector<uint8_t>;

inline cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<ImageBytes*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// A blue image of the size with a red square at its top left.
inline void PaintSample(cairo_t* cr, double width, double height) {
  cairo_set_source_rgb(cr, 0.1, 0.3, 0.9);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, width / 4, height / 4);
  cairo_fill(cr);
}

inline ImageBytes SamplePNG(int width, int height) {
  ImageBytes bytes;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  PaintSample(cr, width, height);
  cairo_destroy(cr);
  cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

// A one-page PDF of the size in points.
inline ImageBytes SamplePDF(double width, double height) {
  ImageBytes bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, width, height);
  cairo_t* cr = cairo_create(surface);
  PaintSample(cr, width, height);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

// JPEG or BMP ("jpeg", "bmp") through gdk-pixbuf.
inline ImageBytes SamplePixbuf(const char* format, int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  ImageBytes bytes;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr))
    bytes.assign(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

inline Handle HandleOfBytes(const ImageBytes& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// The addresses sent to the user's browser while a test records them.
inline std::vector<std::string>& Launched() {
  static std::vector<std::string> urls;
  return urls;
}

// Forms whose panes come from the real pane makers; the rest stand in as FormTest's. The
// user's browser is a recording.
class PanesFormTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    InstallPaneMakers();
    gPictureHooks = {};
    Launched().clear();
    platform::SetURLLauncher([](const std::string& url, std::string*) {
      Launched().push_back(url);
      return true;
    });
  }
  void TearDown() override {
    platform::SetURLLauncher(nullptr);
    gListPictureMaker = nullptr;
    gPictureHooks = {};
    FormTest::TearDown();
  }
  CForm* OpenPanes() {
    gFormTemplateTable = PanesFormTemplates();
    return Open(kPanesForm);
  }
  // Compiles one form's source and opens it; null, with the compiler's fault reported,
  // when it does not compile.
  CForm* OpenSource(const std::string& file, const std::string& source) {
    FormSourceError error;
    if (!CompileFormSource(file, source, &compiled_, &error)) {
      ADD_FAILURE() << error.Text();
      return nullptr;
    }
    table_[0] = {compiled_.number, compiled_.bytes.data(), compiled_.bytes.size(), file.c_str()};
    table_[1] = {0, nullptr, 0, nullptr};
    gFormTemplateTable = table_;
    return Open(compiled_.number);
  }

 private:
  CompiledForm compiled_;
  BuiltInFormTemplate table_[2] = {};
};

}  // namespace qs_test
