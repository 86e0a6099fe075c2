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

# Scripts of other languages, kept as files of their language so that
# editors, linters, node --check and python3 -m py_compile read exactly what
# ships; embedded as ASCII text, each declared in the header named beside it:
# the dialog scripts of macOS, and what installation bodies run.
set(ORVANE_SCRIPTS
  "modalScript=src/platform/dialogs_osascript_modal.js=platform/dialogs_osascript_scripts.h=orvane::osascript"
  "progressScript=src/platform/dialogs_osascript_progress.js=platform/dialogs_osascript_scripts.h=orvane::osascript"
  "attemptWatchdog=src/provision/attempt_watchdog.py=provision/body_scripts.h=orvane::scripts")
foreach(entry IN LISTS ORVANE_SCRIPTS)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 symbol)
  list(GET parts 1 file)
  list(GET parts 2 header)
  list(GET parts 3 namespace)
  set(src ${CMAKE_SOURCE_DIR}/${file})
  set(out ${ORVANE_GENERATED_DIR}/scripts/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${src} -DOUTPUT=${out} -DSYMBOL=${symbol} -DTEXT=ON
            -DHEADER=${header} -DNAMESPACE=${namespace}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${src} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  list(APPEND ORVANE_GENERATED_SOURCES ${out})
endforeach()
