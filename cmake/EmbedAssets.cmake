# Compiles the built-in assets into the program as byte arrays, so nothing is
# read from beside the executable at run time.

# "symbol=file=header": each declared in orvane::assets, in the header of
# the layer that uses it.
set(ORVANE_ASSETS
  "iconICNS=AppIcon.icns=desktop/app_icon.h"
  "dashboardAuthZip=dashboard_auth.zip=components/archives.h"
  "uiTuiZip=ui-tui.zip=components/archives.h")

set(ORVANE_GENERATED_SOURCES "")
foreach(entry IN LISTS ORVANE_ASSETS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 symbol)
  list(GET pair 1 file)
  list(GET pair 2 header)
  set(src ${CMAKE_SOURCE_DIR}/assets/${file})
  set(out ${ORVANE_GENERATED_DIR}/assets/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${src} -DOUTPUT=${out} -DSYMBOL=${symbol} -DHEADER=${header}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${src} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding assets/${file}"
    VERBATIM)
  list(APPEND ORVANE_GENERATED_SOURCES ${out})
endforeach()

# Scripts of other languages, kept as files of their language so that
# editors, linters, node --check and python3 -m py_compile read what ships
# (less the lines of notes, see embed_file.cmake); each declared as a
# std::string_view in the header named beside it:
# "symbol=file=header=namespace", ASCII text, or with "=utf8" after them
# valid UTF-8 (the shell that shows Chinese text in a Terminal window).
# The dialog scripts of macOS; what installation bodies write and run and
# the shell functions they are made of; the parts of the launch script.
set(ORVANE_SCRIPTS
  "modalScript=src/dialogs/osascript_modal.js=dialogs/osascript_scripts.h=orvane::osascript"
  "progressScript=src/dialogs/osascript_progress.js=dialogs/osascript_scripts.h=orvane::osascript"
  "attemptWatchdog=src/provision/attempt_watchdog.py=provision/body_scripts.h=orvane::scripts"
  "downloadFunctionsScript=src/provision/download_functions.sh=provision/body_scripts.h=orvane::scripts=utf8"
  "boundHomebrewScript=src/provision/bound_homebrew.sh=provision/body_scripts.h=orvane::scripts"
  "homebrewInstallerScript=src/provision/homebrew_installer.sh=provision/body_scripts.h=orvane::scripts=utf8"
  "pipFunctionsTemplate=src/provision/pip_functions.sh=provision/body_scripts.h=orvane::scripts"
  "launchScriptTemplate=src/desktop/launch_script.sh=desktop/launch_script_files.h=orvane::scripts=utf8"
  "apiBaseReader=src/desktop/api_base_reader.py=desktop/launch_script_files.h=orvane::scripts"
  "apiBaseURLRule=src/desktop/api_base_url.sed=desktop/launch_script_files.h=orvane::scripts"
  "providerBaseURLLine=src/desktop/provider_base_url_line.awk=desktop/launch_script_files.h=orvane::scripts")
foreach(entry IN LISTS ORVANE_SCRIPTS)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 symbol)
  list(GET parts 1 file)
  list(GET parts 2 header)
  list(GET parts 3 namespace)
  set(utf8 OFF)
  list(LENGTH parts fields)
  if(fields EQUAL 5)
    list(GET parts 4 encoding)
    if(NOT encoding STREQUAL "utf8")
      message(FATAL_ERROR "ORVANE_SCRIPTS: \"${entry}\" ends in \"${encoding}\", not utf8")
    endif()
    set(utf8 ON)
  elseif(NOT fields EQUAL 4)
    message(FATAL_ERROR "ORVANE_SCRIPTS: \"${entry}\" is not symbol=file=header=namespace[=utf8]")
  endif()
  set(src ${CMAKE_SOURCE_DIR}/${file})
  set(out ${ORVANE_GENERATED_DIR}/scripts/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${src} -DOUTPUT=${out} -DSYMBOL=${symbol} -DTEXT=ON -DUTF8=${utf8}
            -DHEADER=${header} -DNAMESPACE=${namespace}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${src} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  list(APPEND ORVANE_GENERATED_SOURCES ${out})
endforeach()
