# The shell, the library root and the embedded page.
#
# tavrek_lib = src/shell + src/lib on top of tavrek_core, with GTK 3, WebKitGTK
# 4.1 and libbrotlidec. The page's files come from ui/dist: the build runs the
# page's own build first (when TAVREK_UI is ON and ui/ has its packages
# installed), Brotli-compresses every file it wrote and generates the asset
# table. Without a buildable page a small placeholder page is embedded, so the
# program still starts and shows something.

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gio-unix-2.0)
find_program(TAVREK_BROTLI_TOOL brotli REQUIRED)
find_program(TAVREK_NPM npm)

set(TAVREK_PAGE_DIR ${CMAKE_SOURCE_DIR}/ui)
set(TAVREK_PAGE_OUT ${CMAKE_BINARY_DIR}/page)
set(TAVREK_PAGE_TABLE ${TAVREK_PAGE_OUT}/page_asset_table.cpp)

# Everything the page's build reads; a change to any of them rebuilds the page.
file(GLOB_RECURSE TAVREK_PAGE_INPUTS CONFIGURE_DEPENDS
  ${TAVREK_PAGE_DIR}/src/* ${TAVREK_PAGE_DIR}/public/*)
list(FILTER TAVREK_PAGE_INPUTS EXCLUDE REGEX "\\.test\\.tsx?$|/src/test/")
foreach(f index.html package.json package-lock.json vite.config.ts tsconfig.json)
  if(EXISTS ${TAVREK_PAGE_DIR}/${f})
    list(APPEND TAVREK_PAGE_INPUTS ${TAVREK_PAGE_DIR}/${f})
  endif()
endforeach()

# The stamp is written only when the page embedded is the one asked for: a
# placeholder embedded for want of the page's packages leaves it missing, so
# the next build, once the packages are there, embeds the real page.
set(TAVREK_PAGE_STAMP ${TAVREK_PAGE_OUT}/page.complete)
add_custom_command(
  OUTPUT ${TAVREK_PAGE_TABLE} ${TAVREK_PAGE_STAMP}
  COMMAND ${CMAKE_COMMAND}
    -DPAGE_DIR=${TAVREK_PAGE_DIR} -DOUT_DIR=${TAVREK_PAGE_OUT} -DTABLE=${TAVREK_PAGE_TABLE} -DSTAMP=${TAVREK_PAGE_STAMP}
    -DBUILD_PAGE=${TAVREK_UI} -DNPM=${TAVREK_NPM} -DBROTLI=${TAVREK_BROTLI_TOOL}
    -DPLACEHOLDER=${CMAKE_SOURCE_DIR}/cmake/placeholder_page.html
    -P ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake
  DEPENDS ${TAVREK_PAGE_INPUTS} ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake ${CMAKE_SOURCE_DIR}/cmake/placeholder_page.html
  COMMENT "Building and embedding the page"
  USES_TERMINAL
  VERBATIM)

file(GLOB TAVREK_LIB_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/shell/*.cpp ${CMAKE_SOURCE_DIR}/src/lib/*.cpp)
add_library(tavrek_lib STATIC ${TAVREK_LIB_SOURCES} ${TAVREK_PAGE_TABLE})
target_compile_options(tavrek_lib PRIVATE ${TAVREK_WARNINGS})
target_link_libraries(tavrek_lib PUBLIC tavrek_core PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::BROTLI)

# The shell's benchmark program: the real shell and page with a stand-in
# command layer, driven from e2e/bench.
file(GLOB TAVREK_SHELL_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/e2e/bench/*.cpp)
if(TAVREK_SHELL_BENCH_SOURCES)
  add_executable(tavrek-shell-bench ${TAVREK_SHELL_BENCH_SOURCES})
  target_compile_options(tavrek-shell-bench PRIVATE ${TAVREK_WARNINGS})
  target_link_libraries(tavrek-shell-bench PRIVATE tavrek_lib)
endif()
