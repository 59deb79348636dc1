# The Windows folder as players get it, in build/mingw/velmap-windows/: velmap.exe, velmap-serve.exe
# and velmap-mkmap.exe, each one static program, the images and the page beside them and a
# README; `velmap_windows_zip` zips it. Included at the end of the top folder for the MinGW build.

set(velmap_windows_dir ${CMAKE_BINARY_DIR}/velmap-windows)
file(GLOB velmap_windows_images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/images/*.png)
# Notepad before Windows 10 shows a file with bare line feeds on a single line.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-README.txt
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)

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
  ${copy_programs}
  DEPENDS ${velmap_windows_programs} ${program_files} ${velmap_windows_images} ${web_files}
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
