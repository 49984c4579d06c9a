# What `cmake --install` puts where, and the Debian package built from it
# (scripts/package).
include(GNUInstallDirs)

set(LUMETRA_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/lumetra)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS lumetra lumetra-cli lumetra-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual where the installed program's help finds it (Help.cpp), with the
# notes on device access beside it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/manual.html DESTINATION ${LUMETRA_DOC_DIR} RENAME Lumetra.html)
install(FILES ${packaging}/PERMISSIONS ${packaging}/70-lumetra-printer.rules DESTINATION ${LUMETRA_DOC_DIR})

install(FILES ${packaging}/lumetra.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)

# Icons: the drawing, and the usual bitmap sizes rendered from it.
set(icons ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
install(FILES ${packaging}/lumetra.svg DESTINATION ${icons}/scalable/apps)
find_program(LUMETRA_RSVG_CONVERT rsvg-convert)
if(LUMETRA_RSVG_CONVERT)
  set(pngs)
  foreach(size 16 24 32 48 64 128 256)
    set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}/lumetra.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}
      COMMAND ${LUMETRA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${packaging}/lumetra.svg
      DEPENDS ${packaging}/lumetra.svg
      VERBATIM)
    list(APPEND pngs ${png})
    install(FILES ${png} DESTINATION ${icons}/${size}x${size}/apps)
  endforeach()
  add_custom_target(lumetra_icons ALL DEPENDS ${pngs})
else()
  message(WARNING "rsvg-convert not found (package librsvg2-bin): only the scalable icon is installed")
endif()

# Manual pages, compressed as Debian installs them.
set(manpages)
foreach(page lumetra-cli lumetra-sim)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1)
  configure_file(${packaging}/man/${page}.1 ${source} @ONLY)
  add_custom_command(OUTPUT ${source}.gz
    COMMAND gzip -9nkf ${source}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND manpages ${source}.gz)
  install(FILES ${source}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(lumetra_manpages ALL DEPENDS ${manpages})

# Debian package: Depends computed from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumetra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lumetra developers <lumetra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Service and test tool for thermal label printers")
set(CPACK_PACKAGE_DESCRIPTION
  "Sends commands to a thermal label printer over a serial port, a parallel\nport or USB, shows its answers, runs its maintenance commands, downloads\nfirmware and edits its configuration (EEPROM).  Includes lumetra-cli for\nscripts and lumetra-sim, a virtual printer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
