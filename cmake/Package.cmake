# The Debian package: `cpack -G DEB` in a build folder (scripts/package makes a release build
# with Debian's hardening flags and packs it). Its dependencies come from dpkg-shlibdeps.
include(GNUInstallDirs)

set(package_doc ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${package_doc})
# A package's changelog is compressed; -n keeps the build's name and time out of it.
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
add_custom_target(tivral_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${package_doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tivral developers")
set(CPACK_PACKAGE_CONTACT "The Tivral developers <developers@tivral.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "minimal audio CD player in one small strip")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The disc libraries are loaded when a disc needs them, which dpkg-shlibdeps cannot see
# either; every disc needs one of them, so they are dependencies all the same.
get_property(loaded_libraries GLOBAL PROPERTY TIVRAL_LOADED_LIBRARIES)
set(loaded_packages)
foreach(library IN LISTS loaded_libraries)
  execute_process(COMMAND dpkg-query -S "${library}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed
    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[^:,]+" package "${owner}")
  if(failed OR NOT package)
    message(WARNING "no Debian package holds ${library}: the package will not depend on it")
  else()
    list(APPEND loaded_packages ${package})
  endif()
endforeach()
list(JOIN loaded_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Wayland without XWayland; the sound server spoken to directly (libpulse, loaded when a
# play begins, which dpkg-shlibdeps cannot see) or through ALSA's default device.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libpulse0, libasound2-plugins")
# The lines under the summary.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tivral plays the audio tracks of the disc in the computer's CD drive, or of a
disc image (cue sheets, cdrdao TOC files, Nero images), from one tiny strip
without a title bar: previous, track, next, play and stop or eject buttons and
the time in the track. A menu lists the disc's tracks, holding the right mouse
button on previous or next scans, and the strip can stay on top in colours of
the user's choice, with an icon in the notification area.")
include(CPack)
