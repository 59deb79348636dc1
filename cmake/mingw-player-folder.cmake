# The Windows folder as players get it, in build/mingw/velmap-windows/: velmap.exe, velmap-serve.exe
# and velmap-mkmap.exe, each one static program, the images and the page beside them and a
# README; `velmap_windows_zip` zips it. Included at the end of the top folder for the MinGW build.

set(velmap_windows_dir ${CMAKE_BINARY_DIR}/velmap-windows)
file(GLOB velmap_windows_images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/images/*.png)

# The players' README, with the manual's tables of keys and releases in it.
set(VELMAP_README_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/README.txt)
include(${PROJECT_SOURCE_DIR}/cmake/players-readme.cmake)

set(velmap_windows_programs velmap)
foreach(program velmap_serve velmap_mkmap)
  if(TARGET ${program})
    list(APPEND velmap_windows_programs ${program})
  endif()
endforeach()
set(copy_programs)
set(program_files)
foreach(program ${velmap_windows_programs})
  list(APPEND copy_programs COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}>
       ${velmap_windows_dir}/)
  list(APPEND program_files $<TARGET_FILE:${program}>)
endforeach()
# What the programs are made of, with the terms they come under: velmap's own, then what is linked
# into the programs or served with the page, as Debian states them for the packages built from.
set(velmap_windows_licences
    velmap=${PROJECT_SOURCE_DIR}/packaging/copyright
    Qt=/usr/share/doc/libqt6core6/copyright
    Leaflet=/usr/share/doc/libjs-leaflet/copyright
    Leaflet.markercluster=/usr/share/doc/libjs-leaflet.markercluster/copyright
    libqrencode=/usr/share/doc/libqrencode-dev/copyright
    libsquish=/usr/share/doc/libsquish-dev/copyright
    nlohmann-json=/usr/share/doc/nlohmann-json3-dev/copyright)
set(copy_licences)
set(licence_files)
foreach(entry ${velmap_windows_licences})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 name)
  list(GET pair 1 file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: the Windows folder needs ${name}'s terms")
  endif()
  list(APPEND copy_licences COMMAND ${CMAKE_COMMAND} -E copy ${file}
       ${velmap_windows_dir}/licences/${name}.txt)
  list(APPEND licence_files ${file})
endforeach()

set(copy_web)
get_property(web_files GLOBAL PROPERTY VELMAP_WEB_FILES)
if(TARGET velmap_serve)
  get_property(web_dir GLOBAL PROPERTY VELMAP_WEB_DIR)
  set(copy_web COMMAND ${CMAKE_COMMAND} -E copy_directory ${web_dir} ${velmap_windows_dir}/web)
endif()

add_custom_command(
  OUTPUT ${velmap_windows_dir}/velmap.exe
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${velmap_windows_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${velmap_windows_dir}/images
  COMMAND ${CMAKE_COMMAND} -E copy ${velmap_windows_images} ${velmap_windows_dir}/images/
  ${copy_web}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/packaging/README.txt
          ${velmap_windows_dir}/
  COMMAND ${CMAKE_COMMAND} -E make_directory ${velmap_windows_dir}/licences
  ${copy_licences}
  ${copy_programs}
  DEPENDS ${velmap_windows_programs} ${program_files} ${velmap_windows_images} ${web_files}
          ${licence_files}
          ${CMAKE_CURRENT_BINARY_DIR}/packaging/README.txt
  COMMENT "Windows folder for players: ${velmap_windows_dir}"
  VERBATIM
)
add_custom_target(velmap_windows ALL DEPENDS ${velmap_windows_dir}/velmap.exe)

set(velmap_windows_zip ${CMAKE_BINARY_DIR}/velmap-${PROJECT_VERSION}-windows.zip)
add_custom_command(
  OUTPUT ${velmap_windows_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${velmap_windows_zip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${velmap_windows_zip} --format=zip velmap-windows
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${velmap_windows_dir}/velmap.exe
  COMMENT "Zipping velmap-windows into ${velmap_windows_zip}"
  VERBATIM
)
add_custom_target(velmap_windows_zip DEPENDS ${velmap_windows_zip})
