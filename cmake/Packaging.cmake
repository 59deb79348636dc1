# Installation and the Debian package. Each program registers itself with one line,
# velmap_install_program(target), so that `cmake --install` and the package both carry it.
include(GNUInstallDirs)

# The programs registered so far; the package test checks each one lands in the package.
set_property(GLOBAL PROPERTY VELMAP_PROGRAMS "")

# A manual page packaging/NAME.1 goes along when there is one, compressed as Debian wants it.
function(velmap_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY VELMAP_PROGRAMS "$<TARGET_FILE_NAME:${target}>")
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(page ${PROJECT_SOURCE_DIR}/packaging/${name}.1)
  if(UNIX AND EXISTS ${page})
    configure_file(${page} ${PROJECT_BINARY_DIR}/packaging/man/${name}.1 COPYONLY)
    execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/packaging/man/${name}.1
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/man/${name}.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()

# Software centres list the program from its AppStream data.
set(velmap_metainfo io.github.velmap.velmap.metainfo.xml)
if(UNIX AND NOT VELMAP_LINK_ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${velmap_metainfo}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# Once every folder has registered its programs: their list for the package test, and the
# programs the AppStream data says the package provides, so a new program needs no line here.
cmake_language(DEFER CALL velmap_write_program_files)
function(velmap_write_program_files)
  get_property(programs GLOBAL PROPERTY VELMAP_PROGRAMS)
  list(JOIN programs "\n" lines)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/velmap-programs.txt CONTENT "${lines}\n")
  if(UNIX AND NOT VELMAP_LINK_ONLY)
    list(TRANSFORM programs REPLACE "^(.+)$" "    <binary>\\1</binary>")
    list(JOIN programs "\n" VELMAP_PROVIDES)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${velmap_metainfo}.in
                   ${PROJECT_BINARY_DIR}/packaging/${velmap_metainfo}.in @ONLY)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/${velmap_metainfo}
         INPUT ${PROJECT_BINARY_DIR}/packaging/${velmap_metainfo}.in)
  endif()
endfunction()

# The Debian package: `cmake --build --preset release --target package`.
if(UNIX AND NOT APPLE AND NOT VELMAP_LINK_ONLY)
  # Debian wants a copyright file and a changelog compressed without a timestamp in the
  # package's doc folder; the changelog names this version.
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog
                 @ONLY)
  execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/packaging/changelog COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${doc_dir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
  set(CPACK_PACKAGE_VENDOR "velmap maintainers")
  set(CPACK_PACKAGE_CONTACT "velmap maintainers <maintainers@users.noreply.c-seed-2393842d.example>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live map of the collectibles of GTA: San Andreas")
  # Read here rather than named as CPACK_PACKAGE_DESCRIPTION_FILE, which CPack hands on with
  # its apostrophes escaped as XML.
  file(READ ${PROJECT_SOURCE_DIR}/packaging/description.txt description)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${description}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/packaging/description.txt)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Not "games": Debian keeps that section for games, which live in /usr/games.
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Qt loads its X11 platform plugin at run time, where dpkg-shlibdeps cannot see it; without
  # it the window cannot open at all.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
  include(CPack)
endif()
