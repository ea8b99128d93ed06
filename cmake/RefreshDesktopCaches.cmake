# Run at install time: where the prefix keeps an icon cache or a desktop-entry database, they
# are brought up to date, or the command that does it is printed. A staged install (DESTDIR,
# as for a package) leaves that to the package manager's triggers.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()

# refresh(CACHE TOOL ARGS...): runs TOOL ARGS... when CACHE exists.
function(refresh cache tool)
  if(NOT EXISTS "${cache}")
    return()
  endif()
  list(JOIN ARGN " " shown)
  find_program(path ${tool} NO_CACHE)
  if(NOT path)
    message(STATUS "To refresh ${cache}, run: ${tool} ${shown}")
    return()
  endif()
  execute_process(COMMAND ${path} ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(STATUS "Could not refresh ${cache}; run: ${tool} ${shown}")
  else()
    message(STATUS "Refreshed: ${cache}")
  endif()
endfunction()

set(share "${CMAKE_INSTALL_PREFIX}/share")
refresh("${share}/icons/hicolor/icon-theme.cache" gtk-update-icon-cache -q -t -f "${share}/icons/hicolor")
refresh("${share}/applications/mimeinfo.cache" update-desktop-database -q "${share}/applications")
