# The platform's names. This file is the only place that spells them; the code reads them
# from the generated header <pelun/platform.h>.
set(PELUN_WEB_HOST "web.pelun.io")
set(PELUN_SECOND_HOST "pelun.app")
set(PELUN_DOMAIN "pelun.io")
set(PELUN_WORD "pelun")
set(PELUN_WORD_PERSIAN "پلون")
set(PELUN_PANEL_PATH "/app/email?standalone=1&sv=1.0.0.15")
set(PELUN_APP_IDENTIFIER "io.pelun.desktop.email")

set(PELUN_GENERATED_INCLUDE ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/platform.h.in
               ${PELUN_GENERATED_INCLUDE}/pelun/platform.h @ONLY)
add_library(pelun_platform INTERFACE)
target_include_directories(pelun_platform INTERFACE ${PELUN_GENERATED_INCLUDE})
