# nlohmann-json for a cross build: the header-only library from the build machine's headers
# (TALLOWIN_HOST_HEADERS holds links to those headers alone, never the whole /usr/include).
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TALLOWIN_HOST_HEADERS}")
endif()
