# CLI11 for a cross build: the header-only library from the build machine's headers.
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${TALLOWIN_HOST_HEADERS}")
endif()
