# Installation and the Debian package. Each program registers itself with one line,
# velmap_install_program(target), so that `cmake --install` and the package both carry it.
include(GNUInstallDirs)

# The programs registered so far; the package test checks each one lands in the package.
set_property(GLOBAL PROPERTY VELMAP_PROGRAMS "")

function(velmap_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY VELMAP_PROGRAMS "$<TARGET_FILE_NAME:${target}>")
endfunction()
