# Extra parts of the kernel stand-in's build: the shared object the module
# tests load by its Windows name.

if(HALL_BUILD_TESTS)
  add_library(win32_probe_module SHARED tests/modules/probe_module.cpp)
  target_link_libraries(win32_probe_module PRIVATE win32)
  hall_dll(win32_probe_module "ProbeMod.dll")

  # The test targets are defined after this file is read.
  function(win32_module_test_needs_probe)
    if(TARGET win32_module_test)
      add_dependencies(win32_module_test win32_probe_module)
    endif()
  endfunction()
  cmake_language(DEFER CALL win32_module_test_needs_probe)
endif()

# The GDI part: glyphs through FreeType, faces through fontconfig, window and
# bitmap pictures written as PNG files by the test control.
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(PNG REQUIRED)
target_link_libraries(win32 PRIVATE Freetype::Freetype Fontconfig::Fontconfig PNG::PNG)

# The window test reads back the PNG files the test control writes.
if(HALL_BUILD_TESTS)
  function(win32_gdi_window_test_needs_png)
    if(TARGET win32_gdi_window_test)
      target_link_libraries(win32_gdi_window_test PRIVATE PNG::PNG)
    endif()
  endfunction()
  cmake_language(DEFER CALL win32_gdi_window_test_needs_png)
endif()
