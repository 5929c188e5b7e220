// What the gui test sources parse most, GTK beside GoogleTest and the standard headers,
// compiled once for every gui test program (cmake/BuildSpeed.cmake).
#pragma once

#include <gtk/gtk.h>

#include "../../support/precompiled.h"
