# The layers, as the build enforces them. Sources include by paths from the repository root
# ("platform/framework/wnd.h"), but no layer has the root on its include path: each library
# publishes its own folders under build/layers/LIBRARY, and a file sees only the folders of
# the libraries its own links to, so a header of a layer it does not link is not found.
#
# Headers of outside libraries that sit on the compiler's own path (/usr/include) cannot be
# hidden that way; for every layer not allowed them, each is shadowed by a header that stops
# the build and names the layer they belong to.

# Families of outside headers: a name, then the paths (relative to an include folder) that
# make it up. A path ending in "/" takes the whole folder.
set(TIVRAL_FOREIGN_FAMILIES libcdio alsa libpulse libcue libsndfile xcb x11 dbus libdiscid)
set(TIVRAL_FOREIGN_libcdio cdio/)
set(TIVRAL_FOREIGN_alsa alsa/ sys/asoundlib.h)
set(TIVRAL_FOREIGN_libpulse pulse/)
set(TIVRAL_FOREIGN_libcue libcue.h libcue/)
set(TIVRAL_FOREIGN_libsndfile sndfile.h sndfile.hh)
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
set(TIVRAL_HOME_xcb platform/qt)
set(TIVRAL_HOME_x11 platform/qt)
set(TIVRAL_HOME_dbus platform/qt)
set(TIVRAL_HOME_libdiscid platform/musicbrainz)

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
