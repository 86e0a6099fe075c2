# Compiles the built-in assets into the program as byte arrays, so nothing is
# read from beside the executable at run time.

set(ORVANE_ASSETS
  "iconICNS=AppIcon.icns"
  "dashboardAuthZip=dashboard_auth.zip"
  "uiTuiZip=ui-tui.zip")

set(ORVANE_GENERATED_SOURCES "")
foreach(entry IN LISTS ORVANE_ASSETS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 symbol)
  list(GET pair 1 file)
  set(src ${CMAKE_SOURCE_DIR}/assets/${file})
  set(out ${ORVANE_GENERATED_DIR}/assets/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${src} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${src} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding assets/${file}"
    VERBATIM)
  list(APPEND ORVANE_GENERATED_SOURCES ${out})
endforeach()

# The dialog scripts of macOS, kept as .js files so that editors, node
# --check and the tests read exactly what ships; embedded as ASCII text.
set(ORVANE_SCRIPTS
  "modalScript=src/platform/dialogs_osascript_modal.js"
  "progressScript=src/platform/dialogs_osascript_progress.js")
foreach(entry IN LISTS ORVANE_SCRIPTS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 symbol)
  list(GET pair 1 file)
  set(src ${CMAKE_SOURCE_DIR}/${file})
  set(out ${ORVANE_GENERATED_DIR}/scripts/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${src} -DOUTPUT=${out} -DSYMBOL=${symbol} -DTEXT=ON
            -DHEADER=platform/dialogs_osascript_scripts.h -DNAMESPACE=orvane::osascript
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${src} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  list(APPEND ORVANE_GENERATED_SOURCES ${out})
endforeach()
