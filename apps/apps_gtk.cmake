# The native Linux programs, one per row of apps/trees.cmake, all from one entry point:
# build/linux/bin/<program>, the row's name in lower case. Each carries its form
# description and every set of its pictures inside itself (GResource, under /tree/).
find_program(TREE_GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

set(tree_renderer_library_layered layered_gtk)
set(tree_renderer_header_layered layered/tree_layer_gtk.h)
set(tree_renderer_class_layered layered::TreeLayer)
set(tree_renderer_library_animated animated_gtk)
set(tree_renderer_header_animated animated/animated_renderer_gtk.h)
set(tree_renderer_class_animated animated::AnimatedRenderer)

set(res_src "${CMAKE_SOURCE_DIR}/resources")

foreach(app IN LISTS TREE_APPS)
  set(kind ${TREE_RENDERER_${app}})
  if(NOT DEFINED tree_renderer_library_${kind})
    message(FATAL_ERROR "${app}: unknown renderer \"${kind}\"")
  endif()
  string(TOLOWER "${app}" program)
  set(app_src "${res_src}/${app}")
  set(app_bin "${CMAKE_CURRENT_BINARY_DIR}/${app}")
  file(MAKE_DIRECTORY "${app_bin}")

  # The form description, with the 100 % animation and mask of an animated tree inside.
  set(form_pictures "")
  set(pictures "")
  if(kind STREQUAL "layered")
    list(APPEND pictures "tree.png")
    foreach(scale IN LISTS TREE_PICTURE_SCALES)
      list(APPEND pictures "tree-${scale}.png")
    endforeach()
  else()
    set(form_pictures "${app_src}/tree.gif" "${app_src}/mask.bmp")
    foreach(scale IN LISTS TREE_PICTURE_SCALES)
      list(APPEND pictures "tree-${scale}.gif" "mask-${scale}.bmp")
    endforeach()
  endif()
  set(file_args "")
  foreach(pic IN LISTS form_pictures)
    get_filename_component(pic_name "${pic}" NAME)
    list(APPEND file_args --file "${pic_name}=${pic}")
  endforeach()
  add_custom_command(OUTPUT "${app_bin}/frmMain.bin"
    COMMAND formc ${file_args} "${app_src}/frmMain.txt" "${app_bin}/frmMain.bin"
    DEPENDS "${app_src}/frmMain.txt" formc ${form_pictures}
    COMMENT "Compiling the main form of ${program}"
    VERBATIM)

  set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/tree\">\n")
  string(APPEND xml "    <file alias=\"frmMain.bin\">${app_bin}/frmMain.bin</file>\n")
  set(picture_paths "")
  foreach(pic IN LISTS pictures)
    string(APPEND xml "    <file alias=\"${pic}\">${app_src}/${pic}</file>\n")
    list(APPEND picture_paths "${app_src}/${pic}")
  endforeach()
  string(APPEND xml "  </gresource>\n</gresources>\n")
  file(CONFIGURE OUTPUT "${app_bin}/${program}.gresource.xml" CONTENT "${xml}")
  add_custom_command(OUTPUT "${app_bin}/resources.c"
    COMMAND "${TREE_GLIB_COMPILE_RESOURCES}" --generate-source --target "${app_bin}/resources.c"
            "${app_bin}/${program}.gresource.xml"
    DEPENDS "${app_bin}/${program}.gresource.xml" "${app_bin}/frmMain.bin" ${picture_paths}
    COMMENT "Packing the pictures of ${program}"
    VERBATIM)

  set(TREE_RENDERER_HEADER ${tree_renderer_header_${kind}})
  set(TREE_RENDERER_CLASS ${tree_renderer_class_${kind}})
  tree_c_literal(TREE_PROGRAM_C "${program}")
  tree_c_literal(TREE_CLASS_C "${app}")
  tree_c_literal(TREE_ABOUT_C "${TREE_ABOUT_TAG_${app}}")
  tree_c_literal(TREE_DOWNLOAD_C "${TREE_DOWNLOAD_TAG_${app}}")
  configure_file(tree_app_gtk.h.in "${app_bin}/tree_app_gtk.h" @ONLY)

  add_executable(${program} tree_main_gtk.cpp "${app_bin}/resources.c")
  tree_separate_debug_info(${program})
  target_include_directories(${program} PRIVATE "${app_bin}")
  target_link_libraries(${program} PRIVATE shell_gtk ${tree_renderer_library_${kind}})
endforeach()
