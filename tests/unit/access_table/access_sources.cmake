# A small library of the access table, the argument reader and the shell's permissions, built from
# their sources for the unit tests and the admission benchmark. Included by each of them; the first
# include defines it.
if(NOT TARGET pelun_access_under_test)
  pkg_check_modules(PELUN_ACCESS_JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
  find_package(nlohmann_json 3 REQUIRED)
  set(_root ${CMAKE_SOURCE_DIR})
  add_library(pelun_access_under_test STATIC
    ${_root}/framework/src/access_table.cpp
    ${_root}/framework/src/args.cpp
    ${_root}/config/permissions.cpp
    ${_root}/config/core_manifests.cpp
  )
  target_include_directories(pelun_access_under_test PUBLIC
    ${_root}/framework/include ${_root}/config/include)
  target_link_libraries(pelun_access_under_test PUBLIC
    whatwg_url pelun_platform nlohmann_json::nlohmann_json PkgConfig::PELUN_ACCESS_JSC)
endif()
