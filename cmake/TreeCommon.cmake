# Helpers shared by every folder's CMakeLists.txt.

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(tree_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# zlib: the host's shared library natively, the MinGW static archive when cross-building.
add_library(tree_zlib INTERFACE)
if(WIN32 AND NOT MSVC)
  target_link_libraries(tree_zlib INTERFACE z)
else()
  find_package(ZLIB REQUIRED)
  target_link_libraries(tree_zlib INTERFACE ZLIB::ZLIB)
endif()

# tree_host_test(NAME SOURCES ... LIBS ...): a native GoogleTest executable whose
# cases CTest lists one by one. TREE_SOURCE_DIR (the checkout) reaches the tests as an
# environment variable.
function(tree_host_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name}
    PROPERTIES LABELS host
               ENVIRONMENT_MODIFICATION "TREE_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tree_win32_test(NAME SOURCES ... LIBS ...): a GoogleTest executable cross-built and run
# under Wine. One Wine start costs about a second, so the whole executable is one CTest test.
function(tree_win32_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gmock)
  # Wine sees the build folder through drive Z:; the report counts the cases one by one.
  set(report "${CMAKE_BINARY_DIR}/gtest-results/${name}.xml")
  if(CMAKE_CROSSCOMPILING)
    set(report "Z:${report}")
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no --gtest_output=xml:${report})
  set_tests_properties(${name} PROPERTIES LABELS win32 TIMEOUT 300)
endfunction()

# Every target includes from the source root: #include "platform/image/bitmap.h".
add_library(platform_base INTERFACE)
target_include_directories(platform_base INTERFACE "${CMAKE_SOURCE_DIR}")

# tree_fuzz_target(NAME SOURCES ... LIBS ...): a libFuzzer target, built only in the
# clang fuzz tree (-DTREE_FUZZ=ON). The source defines LLVMFuzzerTestOneInput.
option(TREE_FUZZ "Build the libFuzzer targets (clang only)" OFF)
function(tree_fuzz_target name)
  if(NOT TREE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  set_property(GLOBAL APPEND PROPERTY TREE_FUZZ_TARGETS ${name})
endfunction()

# tree_separate_debug_info(TARGET): after each link the program is stripped as it ships,
# and its debugging information moves to <program>.debug beside it, which debuggers find
# through the link the program keeps to it. What runs is what users run: debugging
# information mapped into every process costs memory and start-up time.
function(tree_separate_debug_info target)
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP OR MSVC)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE_NAME:${target}>" "$<TARGET_FILE_NAME:${target}>.debug"
    COMMAND "${CMAKE_STRIP}" "$<TARGET_FILE_NAME:${target}>"
    COMMAND "${CMAKE_OBJCOPY}" "--add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug" "$<TARGET_FILE_NAME:${target}>"
    WORKING_DIRECTORY "$<TARGET_FILE_DIR:${target}>"
    VERBATIM)
endfunction()
