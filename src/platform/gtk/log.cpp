// GLib's and GTK's criticals go to the application's warning logger with a backtrace, and
// their warnings, messages and notices without one, instead of the terminal; debug output,
// and everything while no logger is set, goes to GLib's own writer.
#include <string>

#include "platform/application.h"
#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

namespace {

GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
               G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) {
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
      std::string key = fields[i].key ? fields[i].key : "";
      if (key != "GLIB_DOMAIN" && key != "MESSAGE") continue;
      const char* value = static_cast<const char*>(fields[i].value);
      std::string text = !value                 ? ""
                         : fields[i].length < 0 ? value
                                                : std::string(value, size_t(fields[i].length));
      (key == "MESSAGE" ? message : domain) = text;
    }
    bool logged = false;
    Guarded([&] {
      logged = QSApplication::Shared().ReportWarning(domain.c_str(), message.c_str(),
                                                     IsCriticalLogLevel(level));
    });
    if (logged) return G_LOG_WRITER_HANDLED;
  }
  return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void InstallLog() {
  QSApplication::Shared().warningBacktraces = true;
  g_log_set_writer_func(Write, nullptr, nullptr);
}

}  // namespace platform::gtk
