// The GTK 3 backend of the platform interfaces, on X11 (XWayland under Wayland): windows,
// views and native controls as GTK widgets, the toolkit's events turned into the
// platform's input events, the main loop, timers, the main queue, menus, the clipboard,
// alerts, panels and cursors. Nothing outside this folder includes gtk.h.
#pragma once

#include <string>

namespace platform {
class NativeWindow;
}

namespace platform::gtk {

// Takes GTK's own options (--display, --gtk-debug...) out of the arguments, before the
// program reads its own; opens nothing.
void TakeToolkitArguments(int* argc, char*** argv);

// Opens the display and installs every GTK backend in place of the headless ones. False
// when there is no X display (the program then runs headless).
bool Install();
bool IsInstalled();

// Runs the program as the GtkApplication `id`, one instance per session. The first
// instance queues the files of its command line (QSApplication::commandLineFiles),
// launches (the delegate's will/did-finish-launching) and runs the main loop until the
// application terminates; a second one hands its files to the first and ends. Answers
// the exit status; 1 when there is no display or the session bus refused the name.
// beforeRunning, when given, is called only in the process that runs (not in one that
// hands its files to the copy already running).
int RunApplication(const char* id, int argc, char** argv, void (*beforeRunning)() = nullptr);

// Runs the program without windows on the GLib loop: timers and the main queue as under
// GtkApplication, no display needed, no single instance. Launches, runs until the
// application terminates (or a termination signal makes it), answers 0.
int RunWithoutDisplay();

// Writes the pixels of a window's content as the screen shows them, after the drawing
// still pending (tests and screenshots). False when the window is not on the screen.
bool WriteWindowPNG(const NativeWindow& window, const std::string& path);

}  // namespace platform::gtk
