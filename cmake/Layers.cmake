# The layers, stated once: the build enforces them, tests/layers/check_layers.sh reads every
# include against them, and scripts/layers-table writes the README's table from them.
#
# Sources include by paths from the repository root ("platform/framework/wnd.h"), but no
# layer has the root on its include path: each library publishes its own folders under
# build/layers/LIBRARY, and a file sees only the folders of the libraries its own links to,
# so a header of a layer it does not link is not found.
#
# Headers of outside libraries that sit on the compiler's own path (/usr/include) cannot be
# hidden that way; for every layer not allowed them, each is shadowed by a header that stops
# the build and names the layer they belong to.

# Families of outside headers: a name, then the paths (relative to an include folder) that
# make it up. A path ending in "/" takes the whole folder.
set(TIVRAL_FOREIGN_FAMILIES libcdio alsa libpulse libcue libsndfile libflac xcb x11 dbus libdiscid)
set(TIVRAL_FOREIGN_libcdio cdio/)
set(TIVRAL_FOREIGN_alsa alsa/ sys/asoundlib.h)
set(TIVRAL_FOREIGN_libpulse pulse/)
set(TIVRAL_FOREIGN_libcue libcue.h libcue/)
set(TIVRAL_FOREIGN_libsndfile sndfile.h sndfile.hh)
set(TIVRAL_FOREIGN_libflac FLAC/)
set(TIVRAL_FOREIGN_xcb xcb/)
set(TIVRAL_FOREIGN_x11 X11/)
set(TIVRAL_FOREIGN_dbus dbus/)
set(TIVRAL_FOREIGN_libdiscid discid/)
# Where each family may be included.
set(TIVRAL_HOME_libcdio platform/cdaudio/disc)
set(TIVRAL_HOME_alsa platform/cdaudio/outputs)
set(TIVRAL_HOME_libpulse platform/cdaudio/outputs)
set(TIVRAL_HOME_libcue platform/cdaudio/images)
set(TIVRAL_HOME_libsndfile platform/cdaudio/images)
set(TIVRAL_HOME_libflac platform/cdaudio/images)
set(TIVRAL_HOME_xcb platform/qt)
set(TIVRAL_HOME_x11 platform/qt)
set(TIVRAL_HOME_dbus platform/qt)
set(TIVRAL_HOME_libdiscid platform/musicbrainz)
# Qt is kept apart by linking, not by shadows: only the layers that link it find its headers.
set(TIVRAL_LINKED_FAMILIES qt)
set(TIVRAL_HOME_qt platform/qt platform/musicbrainz)
# The families' names where people write them otherwise.
set(TIVRAL_NAME_qt Qt)
set(TIVRAL_NAME_libcdio "libcdio (with cdio-paranoia)")
set(TIVRAL_NAME_alsa ALSA)
set(TIVRAL_NAME_x11 X11)
set(TIVRAL_NAME_dbus D-Bus)

# Our code, as the include check (tests/layers/check_layers.sh) holds it to the layers and the
# README's table shows it (written by scripts/layers-table): for each part, the folders or
# files it is made of (TIVRAL_CODE_*), what of the platform they may include besides their
# own folder (TIVRAL_REACH_*: a path ending in "/" takes the folder), and what the part is
# (TIVRAL_ABOUT_*). Which outside families a part may include follows from their homes. A
# part inside another comes after it and has the rule of its own. Each list is set on one
# line, as the check reads them.
set(TIVRAL_PARTS player framework headless qt qt_main musicbrainz mci cdaudio cdaudio_contract cdaudio_virtual cdaudio_outputs cdaudio_images cdaudio_disc cdaudio_reader profile)
set(TIVRAL_CODE_player app drive player ui res)
set(TIVRAL_REACH_player platform/framework/ platform/mci/mci.h platform/profile/ platform/types.h platform/clock.h)
set(TIVRAL_ABOUT_player "the player: start-up, its view of the drive, the transport, the strip, the resources")
set(TIVRAL_CODE_framework platform/framework)
set(TIVRAL_REACH_framework platform/profile/ platform/types.h platform/clock.h platform/disc_identity.h platform/program_line.h)
set(TIVRAL_ABOUT_framework "the window framework the player is written against, with the remote control's side of it")
set(TIVRAL_CODE_headless platform/headless)
set(TIVRAL_REACH_headless platform/framework/ platform/types.h platform/clock.h)
set(TIVRAL_ABOUT_headless "the backend without a display, on a virtual clock, for the tests")
set(TIVRAL_CODE_qt platform/qt)
set(TIVRAL_REACH_qt platform/framework/ platform/types.h platform/clock.h platform/fault_notice.h platform/user_file.h platform/disc_identity.h platform/musicbrainz/ platform/program_line.h)
set(TIVRAL_ABOUT_qt "the backend on Qt 6, and MPRIS2, which learns of the disc through the framework and sees no drive")
set(TIVRAL_CODE_qt_main platform/qt/qt_main.cpp)
set(TIVRAL_REACH_qt_main platform/qt/ platform/framework/ platform/mci/mci_disc_text.h platform/mci/mci_volume.h platform/cdaudio/contract/drive.h)
set(TIVRAL_ABOUT_qt_main "the program's entry point, where the backend meets the device behind the command strings")
set(TIVRAL_CODE_musicbrainz platform/musicbrainz)
set(TIVRAL_REACH_musicbrainz platform/disc_identity.h platform/program_line.h platform/loaded_library.h)
set(TIVRAL_ABOUT_musicbrainz "the disc's names from MusicBrainz, on Qt's core and network modules; the lookup is a module of its own, loaded at the first lookup")
set(TIVRAL_CODE_mci platform/mci)
set(TIVRAL_REACH_mci platform/cdaudio/ platform/types.h platform/clock.h platform/fault_notice.h platform/user_file.h)
set(TIVRAL_ABOUT_mci "the command strings to the cdaudio device, with the drives behind them, which its users do not see")
set(TIVRAL_CODE_cdaudio platform/cdaudio)
set(TIVRAL_REACH_cdaudio platform/types.h platform/clock.h platform/fault_notice.h platform/user_file.h)
set(TIVRAL_ABOUT_cdaudio "the CD audio device: the drive chosen from the settings, out of the rooms below")
set(TIVRAL_CODE_cdaudio_contract platform/cdaudio/contract)
set(TIVRAL_REACH_cdaudio_contract platform/fault_notice.h platform/loaded_library.h platform/types.h platform/user_file.h platform/disc_identity.h)
set(TIVRAL_ABOUT_cdaudio_contract "the drive contract and what the rooms share: the disc's layout and text, the libraries' loading")
set(TIVRAL_CODE_cdaudio_virtual platform/cdaudio/virtual)
set(TIVRAL_REACH_cdaudio_virtual platform/cdaudio/contract/ platform/fault_notice.h platform/types.h platform/clock.h platform/user_file.h)
set(TIVRAL_ABOUT_cdaudio_virtual "the virtual drive and its discs")
set(TIVRAL_CODE_cdaudio_outputs platform/cdaudio/outputs)
set(TIVRAL_REACH_cdaudio_outputs platform/cdaudio/contract/ platform/fault_notice.h platform/types.h platform/clock.h platform/user_file.h)
set(TIVRAL_ABOUT_cdaudio_outputs "the sound outputs: ALSA, a PulseAudio server, memory")
set(TIVRAL_CODE_cdaudio_images platform/cdaudio/images)
set(TIVRAL_REACH_cdaudio_images platform/cdaudio/contract/ platform/fault_notice.h platform/types.h platform/user_file.h)
set(TIVRAL_ABOUT_cdaudio_images "our own image readers: cue sheets, TOC files, a Nero footer's checks, the files a sheet names")
set(TIVRAL_CODE_cdaudio_disc platform/cdaudio/disc)
set(TIVRAL_REACH_cdaudio_disc platform/cdaudio/contract/ platform/cdaudio/images/ platform/fault_notice.h platform/types.h platform/user_file.h)
set(TIVRAL_ABOUT_cdaudio_disc "libcdio's discs: a drive or a Nero image")
set(TIVRAL_CODE_cdaudio_reader platform/cdaudio/reader)
set(TIVRAL_REACH_cdaudio_reader platform/cdaudio/contract/ platform/cdaudio/outputs/ platform/cdaudio/disc/ platform/fault_notice.h platform/types.h platform/clock.h platform/user_file.h)
set(TIVRAL_ABOUT_cdaudio_reader "the disc drive over any source of sectors, and the playback thread they share")
set(TIVRAL_CODE_profile platform/profile)
set(TIVRAL_REACH_profile platform/user_file.h platform/program_line.h)
set(TIVRAL_ABOUT_profile "the settings store, in the files and names the user gives")

# A header of `family` its shadow always holds: the first path, or a folder's main header.
function(tivral_family_header family out)
  list(GET TIVRAL_FOREIGN_${family} 0 path)
  if(path MATCHES "/$")
    string(REGEX REPLACE "/$" "" stem ${path})
    set(path ${path}${stem}.h)
  endif()
  set(${out} ${path} PARENT_SCOPE)
endfunction()

# Writes the shadowing headers of `family` under build/layers/foreign/FAMILY, once a run.
function(tivral_shadow_family family)
  set(root ${CMAKE_BINARY_DIR}/layers/foreign/${family})
  get_property(done GLOBAL PROPERTY TIVRAL_SHADOWED_${family})
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY TIVRAL_SHADOWED_${family} TRUE)
  set(line "#error \"${family} belongs to ${TIVRAL_HOME_${family}}: this layer may not include it (the layers are in README.md)\"\n")
  foreach(path ${TIVRAL_FOREIGN_${family}})
    if(path MATCHES "/$")
      # Every header the system has in that folder, and its main one should it have none.
      set(found "")
      foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
        file(GLOB_RECURSE headers RELATIVE ${dir} ${dir}/${path}*)
        list(APPEND found ${headers})
      endforeach()
      string(REGEX REPLACE "/$" "" stem ${path})
      list(APPEND found ${path}${stem}.h)
    else()
      set(found ${path})
    endif()
    foreach(header ${found})
      file(WRITE ${root}/${header} "${line}")
    endforeach()
  endforeach()
endfunction()

# tivral_layer(TARGET PUBLISHES path... [MAY_INCLUDE family...])
# TARGET's consumers include the folders or files PUBLISHES names (relative to the root);
# TARGET itself may include the outside families MAY_INCLUDE names and no others.
function(tivral_layer target)
  cmake_parse_arguments(L "" "" "PUBLISHES;MAY_INCLUDE" ${ARGN})
  # For the test that the build refuses what the rule forbids, layer by layer.
  set_property(GLOBAL APPEND PROPERTY TIVRAL_LAYERS ${target})
  set_property(TARGET ${target} PROPERTY TIVRAL_MAY_INCLUDE "${L_MAY_INCLUDE}")
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  # Made anew each time, so that what a layer no longer publishes is gone.
  file(REMOVE_RECURSE ${root})
  foreach(path ${L_PUBLISHES})
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY ${root})
  target_include_directories(${target} PUBLIC ${root})
  foreach(family ${TIVRAL_FOREIGN_FAMILIES})
    if(NOT family IN_LIST L_MAY_INCLUDE)
      tivral_shadow_family(${family})
      target_include_directories(${target} BEFORE PRIVATE ${CMAKE_BINARY_DIR}/layers/foreign/${family})
    endif()
  endforeach()
endfunction()
