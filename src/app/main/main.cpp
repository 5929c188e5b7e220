// The quillstack program: the application shell run by the GTK backend, or without
// windows on the GLib loop.
#include "app/launch.h"
#include "platform/gtk/gtkbackend.h"

int main(int argc, char** argv) {
  AppRunners runners;
  runners.takeToolkitArguments = platform::gtk::TakeToolkitArguments;
  runners.openDisplay = platform::gtk::Install;
  runners.runWithWindows = platform::gtk::RunApplication;
  runners.runWithoutWindows = platform::gtk::RunWithoutDisplay;
  return QuillMain(argc, argv, runners);
}
