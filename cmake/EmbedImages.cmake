# Compiles the PNG images of resources/images/ into a C++ source.
#
# Included, it defines qs_embed_images(); run with -P, it is the generator that the build
# calls whenever an image changes. Each <name>.png becomes an entry of kAppImages named
# <name>; tools/draw-images.cpp draws the images.

set(_qs_embed_images_script ${CMAKE_CURRENT_LIST_FILE})

# qs_embed_images(<target> <folder>)
function(qs_embed_images target folder)
  qs_embed_folder(${target} ${folder} "*.png" appimages ${_qs_embed_images_script} "Compiling the images")
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE OR NOT DEFINED QS_EMBED_OUTPUT)
  return()
endif()

file(GLOB image_files ${QS_EMBED_FOLDER}/*.png)
list(SORT image_files)
set(arrays "")
set(entries "")
set(index 0)
foreach(path IN LISTS image_files)
  get_filename_component(name ${path} NAME_WE)
  if(NOT name MATCHES "^[A-Za-z0-9_-]+$")
    message(FATAL_ERROR "${path}: image names are letters, digits, underscores and hyphens")
  endif()
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char kImage${index}[] = {\n    ${bytes}\n};\n")
  string(APPEND entries "    {\"${name}\", kImage${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${QS_EMBED_OUTPUT}.tmp
"// Generated from resources/images by cmake/EmbedImages.cmake; do not edit.
#include \"framework/views/appimages.h\"

namespace {
${arrays}}  // namespace

const AppImage kAppImages[] = {
${entries}};
const int kAppImageCount = ${index};
")
file(COPY_FILE ${QS_EMBED_OUTPUT}.tmp ${QS_EMBED_OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${QS_EMBED_OUTPUT}.tmp)
