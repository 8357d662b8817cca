# A small library of the shell's permissions over the framework's access table and argument
# reader, for the unit tests and the admission benchmark. Included by each of them; the first
# include defines it. The permission sources are compiled here on their own rather than through
# `pelun_config`, so that these tests need nothing else of the application description; the
# framework parts come from `fw` when it is there, or else from their own sources.
if(NOT TARGET pelun_access_under_test)
  set(_root ${CMAKE_SOURCE_DIR})
  add_library(pelun_access_under_test STATIC
    ${_root}/config/permissions.cpp
    ${_root}/config/core_manifests.cpp
  )
  target_include_directories(pelun_access_under_test PUBLIC ${_root}/config/include)
  if(TARGET fw)
    target_link_libraries(pelun_access_under_test PUBLIC fw pelun_platform)
  else()
    pkg_check_modules(PELUN_ACCESS_JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
    find_package(nlohmann_json 3 REQUIRED)
    target_sources(pelun_access_under_test PRIVATE
      ${_root}/framework/src/access_table.cpp
      ${_root}/framework/src/capability.cpp
      ${_root}/framework/src/label_glob.cpp
      ${_root}/framework/src/url_pattern.cpp
      ${_root}/framework/src/args.cpp
    )
    target_include_directories(pelun_access_under_test PUBLIC ${_root}/framework/include)
    target_link_libraries(pelun_access_under_test PUBLIC
      whatwg_url pelun_platform nlohmann_json::nlohmann_json PkgConfig::PELUN_ACCESS_JSC)
  endif()
endif()
