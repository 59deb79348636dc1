# velmap.exe as players get it: one static program with Qt's Windows platform plugin inside, the
# images beside it and a README, in build/mingw/velmap-windows/; `velmap_windows_zip` zips it.
# Included from app/ for the MinGW build.

# The platform plugin makes the window; the native style draws the question and error boxes as
# Windows draws its own. The images are PNG, which Qt reads without an image-format plugin.
set(velmap_plugins Qt6::QWindowsIntegrationPlugin)
if(TARGET Qt6::QWindowsVistaStylePlugin)
  list(APPEND velmap_plugins Qt6::QWindowsVistaStylePlugin)
endif()
qt_import_plugins(velmap INCLUDE ${velmap_plugins} EXCLUDE_BY_TYPE imageformats)
# Symbols only make the download bigger; a crash report from a player would not use them.
target_link_options(velmap PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)

set(velmap_windows_dir ${CMAKE_BINARY_DIR}/velmap-windows)
file(GLOB velmap_windows_images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/images/*.png)
# Notepad before Windows 10 shows a file with bare line feeds on a single line.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows-README.txt
               ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)

add_custom_command(
  OUTPUT ${velmap_windows_dir}/velmap.exe
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${velmap_windows_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${velmap_windows_dir}/images
  COMMAND ${CMAKE_COMMAND} -E copy ${velmap_windows_images} ${velmap_windows_dir}/images/
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${velmap_windows_dir}/
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:velmap> ${velmap_windows_dir}/velmap.exe
  DEPENDS velmap ${velmap_windows_images} ${CMAKE_CURRENT_BINARY_DIR}/README.txt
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
