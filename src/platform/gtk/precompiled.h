// GTK and the standard headers, compiled once for the GTK backend's sources
// (cmake/BuildSpeed.cmake): GTK's headers are most of what each of them parses.
#pragma once

#include <gtk/gtk.h>

#include "../../../cmake/precompiled_std.h"
