// Page setup and printing through GTK. A page format travels as a GtkPageSetup (the paper,
// orientation and margins) and the scale of the GtkPrintSettings. A print run is a
// GtkPrintOperation over the whole sheet in points: once the user confirmed the print
// dialog, begin-print has the caller make the run's pages as one PDF file, up to the last
// page the ranges ask for, and draw-page draws page n of that file with poppler, vectors
// kept; GTK applies the page ranges, copies and scale. The settings of the last confirmed
// run are kept in the settings folder ("print-settings") for the next one.
#include "platform/printing.h"

#include <gtk/gtkunixprint.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

namespace {

constexpr const char* kSettingsName = "print-settings";

std::string SettingsPath() {
  return std::string(g_get_user_config_dir()) + "/quillstack/" + kSettingsName;
}

GtkWindow* FrontWindow() {
  NativeWindow* front = NativeWindow::KeyWindow();
  return front ? ToplevelOf(*front) : nullptr;
}

GtkPageSetup* ToPageSetup(const PageFormat& format) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper =
      gtk_paper_size_new(format.paperName.empty() ? nullptr : format.paperName.c_str());
  // A name GTK does not know, or one whose size differs, is kept as a size of its own.
  if (std::abs(gtk_paper_size_get_width(paper, GTK_UNIT_POINTS) - format.paperWidth) > 0.5 ||
      std::abs(gtk_paper_size_get_height(paper, GTK_UNIT_POINTS) - format.paperHeight) > 0.5) {
    gtk_paper_size_free(paper);
    std::string name = format.paperName.empty() ? "custom" : format.paperName;
    paper = gtk_paper_size_new_custom(name.c_str(), name.c_str(), format.paperWidth,
                                      format.paperHeight, GTK_UNIT_POINTS);
  }
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(
      setup, format.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, format.top, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(setup, format.left, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup, format.bottom, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup, format.right, GTK_UNIT_POINTS);
  return setup;
}

// GTK keeps lengths in millimetres: a quarter inch comes back as 17.99999 points, which
// would lose a whole point where rectangles are truncated.
double Points(double length) {
  return std::round(length * 100) / 100;
}

PageFormat FromPageSetup(GtkPageSetup* setup, GtkPrintSettings* settings, double scale) {
  PageFormat format;
  GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup);
  if (const char* name = gtk_paper_size_get_name(paper)) format.paperName = name;
  format.paperWidth = Points(gtk_paper_size_get_width(paper, GTK_UNIT_POINTS));
  format.paperHeight = Points(gtk_paper_size_get_height(paper, GTK_UNIT_POINTS));
  GtkPageOrientation orientation = gtk_page_setup_get_orientation(setup);
  format.landscape = orientation == GTK_PAGE_ORIENTATION_LANDSCAPE ||
                     orientation == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE;
  format.top = Points(gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS));
  format.left = Points(gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS));
  format.bottom = Points(gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_POINTS));
  format.right = Points(gtk_page_setup_get_right_margin(setup, GTK_UNIT_POINTS));
  format.scale = settings && gtk_print_settings_has_key(settings, GTK_PRINT_SETTINGS_SCALE)
                     ? gtk_print_settings_get_scale(settings)
                     : scale;
  format.Validate();
  return format;
}

// The pages the settings ask for: the last one, 0 for all.
int LastPageWanted(GtkPrintSettings* settings) {
  if (gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_CURRENT) return 1;
  if (gtk_print_settings_get_print_pages(settings) != GTK_PRINT_PAGES_RANGES) return 0;
  gint count = 0;
  GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &count);
  PrintChoice choice;
  for (gint i = 0; i < count; ++i) {
    // GTK counts from 0; an open end runs to the end of the run.
    if (ranges[i].end < 0) {
      g_free(ranges);
      return 0;
    }
    choice.ranges.push_back({ranges[i].start + 1, ranges[i].end + 1});
  }
  g_free(ranges);
  return choice.LastPageWanted();
}

struct Run {
  PrintRequest* request = nullptr;
  bool began = false;
  bool stopped = false;
  int pages = 0;
  std::unique_ptr<PDFFilePages> document;
};

void BeginPrint(GtkPrintOperation* operation, GtkPrintContext* context, gpointer data) {
  auto& run = *static_cast<Run*>(data);
  run.began = true;
  Guarded([&] {
    PrintRequest& request = *run.request;
    if (request.dialogClosed) request.dialogClosed();
    GtkPrintSettings* settings = gtk_print_operation_get_print_settings(operation);
    request.format =
        FromPageSetup(gtk_print_context_get_page_setup(context), settings, request.format.scale);
    std::string made;
    run.pages =
        request.makePages ? request.makePages(request.format, LastPageWanted(settings), made) : 0;
    if (run.pages > 0) run.document = std::make_unique<PDFFilePages>(made);
  });
  if (run.pages <= 0 || !run.document || run.document->Count() < run.pages) {
    run.stopped = run.pages != 0;
    gtk_print_operation_cancel(operation);
    return;
  }
  gtk_print_operation_set_n_pages(operation, run.pages);
}

void DrawPage(GtkPrintOperation*, GtkPrintContext* context, gint page, gpointer data) {
  auto& run = *static_cast<Run*>(data);
  if (run.document) run.document->Draw(gtk_print_context_get_cairo_context(context), page + 1);
}

class GtkPrinting : public PrintBackend {
 public:
  ~GtkPrinting() override {
    ForgetChoice();
    if (settings_) g_object_unref(settings_);
  }

  bool RunPageSetup(PageFormat& format) override {
    GtkWidget* dialog = gtk_page_setup_unix_dialog_new("Page Setup", FrontWindow());
    KeepDialogInWorkArea(GTK_WINDOW(dialog), FrontWindow());
    GtkPageSetup* setup = ToPageSetup(format);
    gtk_page_setup_unix_dialog_set_page_setup(GTK_PAGE_SETUP_UNIX_DIALOG(dialog), setup);
    gtk_page_setup_unix_dialog_set_print_settings(GTK_PAGE_SETUP_UNIX_DIALOG(dialog), Settings());
    g_object_unref(setup);
    bool confirmed = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    if (confirmed) {
      GtkPageSetup* chosen =
          gtk_page_setup_unix_dialog_get_page_setup(GTK_PAGE_SETUP_UNIX_DIALOG(dialog));
      format = FromPageSetup(chosen, nullptr, format.scale);
      Keep(gtk_page_setup_unix_dialog_get_print_settings(GTK_PAGE_SETUP_UNIX_DIALOG(dialog)));
    }
    gtk_widget_destroy(dialog);
    return confirmed;
  }

  bool RunPrintDialog(const std::string& jobName, PageFormat& format) override {
    GtkWidget* dialog = gtk_print_unix_dialog_new(jobName.empty() ? "Print" : jobName.c_str(), FrontWindow());
    KeepDialogInWorkArea(GTK_WINDOW(dialog), FrontWindow());
    auto* unix = GTK_PRINT_UNIX_DIALOG(dialog);
    GtkPrintSettings* settings = gtk_print_settings_copy(Settings());
    gtk_print_settings_set_scale(settings, format.scale);
    gtk_print_unix_dialog_set_settings(unix, settings);
    g_object_unref(settings);
    GtkPageSetup* setup = ToPageSetup(format);
    gtk_print_unix_dialog_set_page_setup(unix, setup);
    g_object_unref(setup);
    gtk_print_unix_dialog_set_embed_page_setup(unix, TRUE);
    gtk_print_unix_dialog_set_manual_capabilities(
        unix, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                   GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                   GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF));
    const bool confirmed = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    if (confirmed) {
      GtkPrintSettings* chosen = gtk_print_unix_dialog_get_settings(unix);
      if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix))
        gtk_print_settings_set_printer(chosen, gtk_printer_get_name(printer));
      format = FromPageSetup(gtk_print_unix_dialog_get_page_setup(unix), chosen, format.scale);
      Keep(chosen);
      g_object_unref(chosen);
      // The next run without a dialog sends its pages to this printer as they are.
      ForgetChoice();
      chosenPrinter_ = gtk_print_unix_dialog_get_selected_printer(unix);
      if (chosenPrinter_) g_object_ref(chosenPrinter_);
      chosenSetup_ = gtk_page_setup_copy(gtk_print_unix_dialog_get_page_setup(unix));
    }
    gtk_widget_destroy(dialog);
    return confirmed;
  }

  PrintResult RunPrint(PrintRequest& request) override {
    if (!request.showDialog && chosenPrinter_) return SendToChosenPrinter(request);
    PrintResult result;
    GtkPrintOperation* operation = gtk_print_operation_new();
    gtk_print_operation_set_job_name(operation, request.jobName.c_str());
    GtkPrintSettings* settings = gtk_print_settings_copy(Settings());
    // The pages are made at the page format's sizes and GTK scales them onto the sheet.
    gtk_print_settings_set_scale(settings, request.format.scale);
    gtk_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    GtkPageSetup* setup = ToPageSetup(request.format);
    gtk_print_operation_set_default_page_setup(operation, setup);
    g_object_unref(setup);
    gtk_print_operation_set_use_full_page(operation, TRUE);
    gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
    gtk_print_operation_set_embed_page_setup(operation, TRUE);
    Run run;
    run.request = &request;
    g_signal_connect(operation, "begin-print", G_CALLBACK(BeginPrint), &run);
    g_signal_connect(operation, "draw-page", G_CALLBACK(DrawPage), &run);
    GError* error = nullptr;
    GtkPrintOperationResult answer =
        gtk_print_operation_run(operation,
                                request.showDialog ? GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG
                                                   : GTK_PRINT_OPERATION_ACTION_PRINT,
                                FrontWindow(), &error);
    if (!run.began && request.dialogClosed) request.dialogClosed();
    switch (answer) {
      case GTK_PRINT_OPERATION_RESULT_APPLY:
        result.outcome = PrintOutcome::Printed;
        result.pagesPrinted = run.pages;
        Keep(gtk_print_operation_get_print_settings(operation));
        break;
      case GTK_PRINT_OPERATION_RESULT_ERROR:
        result.outcome = PrintOutcome::Failed;
        result.error = error ? error->message : "the printing system failed";
        break;
      default:
        // A run that made no page at all was printed: there was nothing to print.
        result.outcome = !run.began    ? PrintOutcome::Declined
                         : run.stopped ? PrintOutcome::Stopped
                                       : PrintOutcome::Printed;
        if (run.began && !run.stopped) Keep(gtk_print_operation_get_print_settings(operation));
        break;
    }
    if (error) g_error_free(error);
    g_signal_handlers_disconnect_by_data(operation, &run);
    g_object_unref(operation);
    return result;
  }

 private:
  void ForgetChoice() {
    if (chosenPrinter_) g_object_unref(chosenPrinter_);
    if (chosenSetup_) g_object_unref(chosenSetup_);
    chosenPrinter_ = nullptr;
    chosenSetup_ = nullptr;
  }

  // The pages made as one PDF go to the printer of the last print dialog as a job of their
  // own; the printer applies the ranges and copies of the dialog's settings.
  PrintResult SendToChosenPrinter(PrintRequest& request) {
    PrintResult result;
    GtkPrinter* printer = chosenPrinter_;
    GtkPageSetup* setup = chosenSetup_;
    chosenPrinter_ = nullptr;
    chosenSetup_ = nullptr;
    if (request.dialogClosed) request.dialogClosed();
    std::string made;
    int pages = request.makePages ? request.makePages(request.format, 0, made) : 0;
    if (pages < 0) result.outcome = PrintOutcome::Stopped;
    if (pages <= 0) {
      if (pages == 0) result.outcome = PrintOutcome::Printed;
      g_object_unref(printer);
      if (setup) g_object_unref(setup);
      return result;
    }
    GtkPrintJob* job = gtk_print_job_new(request.jobName.c_str(), printer, Settings(), setup);
    GError* error = nullptr;
    struct Sent {
      bool done = false;
      std::string error;
    } sent;
    if (!gtk_print_job_set_source_file(job, made.c_str(), &error)) {
      result.outcome = PrintOutcome::Failed;
      result.error = error ? error->message : "the pages could not be read";
      if (error) g_error_free(error);
    } else {
      gtk_print_job_send(
          job,
          [](GtkPrintJob*, gpointer data, const GError* failure) {
            auto* s = static_cast<Sent*>(data);
            if (failure) s->error = failure->message;
            s->done = true;
          },
          &sent, nullptr);
      while (!sent.done) g_main_context_iteration(nullptr, TRUE);
      result.outcome = sent.error.empty() ? PrintOutcome::Printed : PrintOutcome::Failed;
      result.error = sent.error;
      if (sent.error.empty()) result.pagesPrinted = pages;
    }
    g_object_unref(job);
    g_object_unref(printer);
    if (setup) g_object_unref(setup);
    return result;
  }

  // The settings of the last confirmed run, read from the settings folder at first.
  GtkPrintSettings* Settings() {
    if (!settings_) {
      settings_ = gtk_print_settings_new_from_file(SettingsPath().c_str(), nullptr);
      if (!settings_) settings_ = gtk_print_settings_new();
    }
    return settings_;
  }

  void Keep(GtkPrintSettings* settings) {
    if (!settings) return;
    GtkPrintSettings* copy = gtk_print_settings_copy(settings);
    if (settings_) g_object_unref(settings_);
    settings_ = copy;
    GKeyFile* file = g_key_file_new();
    gtk_print_settings_to_key_file(settings_, file, nullptr);
    gsize length = 0;
    gchar* text = g_key_file_to_data(file, &length, nullptr);
    if (text) WritePrivateConfigFile(kSettingsName, std::string(text, length));
    g_free(text);
    g_key_file_free(file);
  }

  GtkPrintSettings* settings_ = nullptr;
  GtkPrinter* chosenPrinter_ = nullptr;
  GtkPageSetup* chosenSetup_ = nullptr;
};

}  // namespace

void InstallPrinting() {
  static GtkPrinting printing;
  SetPrintBackend(&printing);
}

}  // namespace platform::gtk
