# What `cmake --install` puts where, and the Debian package `make package`
# builds from it. Included last, so every target already exists.
include(GNUInstallDirs)

set(QUILLMARK_APP_ID org.quillmark.Quillmark)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)

# A program's manual page, compressed as Debian installs them (gzip -9n: no
# name or time stamp in it, so the same page gives the same bytes).
function(install_man_page program)
  set(page ${CMAKE_BINARY_DIR}/${program}.1.gz)
  add_custom_command(OUTPUT ${page} COMMAND gzip -9n -c ${packaging}/${program}.1 > ${page}
                     DEPENDS ${packaging}/${program}.1 VERBATIM)
  add_custom_target(${program}_man_page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

install(TARGETS quillmark-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install_man_page(quillmark-convert)
# Shell completion where bash-completion and zsh look for a command's own file.
install(FILES ${packaging}/completion/quillmark-convert.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quillmark-convert)
install(FILES ${packaging}/completion/_quillmark-convert DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The window program and what makes it appear in the desktop's menus; only
# when it is built (QUILLMARK_BUILD_GUI).
if(TARGET quillmark)
  install(TARGETS quillmark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install_man_page(quillmark)
  install(FILES ${packaging}/${QUILLMARK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${packaging}/${QUILLMARK_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # The same icon drawn at each size (packaging/render-icons.sh), for menus and
  # window lists that take no SVG; the window has them built in too.
  file(GLOB icon_pngs ${packaging}/icons/*.png)
  foreach(png ${icon_pngs})
    get_filename_component(size ${png} NAME_WE)
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps RENAME ${QUILLMARK_APP_ID}.png)
  endforeach()
  install(FILES ${packaging}/${QUILLMARK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

if(QUILLMARK_BUILD_TESTS)
  # Installs into a scratch prefix and checks the tree, the desktop entry, the
  # AppStream data and the man page with the tools a distribution uses.
  add_test(NAME install.tree
           COMMAND ${packaging}/check-install.sh ${CMAKE_BINARY_DIR} $<IF:$<TARGET_EXISTS:quillmark>,gui,nogui>)
  # Not under the emulator: it runs the installed programs on the build machine.
  set_tests_properties(install.tree PROPERTIES LABELS not-under-emulator)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VENDOR "Quillmark developers")
set(CPACK_PACKAGE_CONTACT "Quillmark developers <maintainers@quillmark.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert Lithuanian text files between legacy encodings and UTF-8")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmark converts plain-text files between the legacy 8-bit encodings once
used for Lithuanian text (770, 771/773/KBL, 772/774/775, Windows-1257 and
ISO-8859-13, ISO-8859-4 and ISO-8859-10, ASCII) and UTF-8, and detects which
one a file uses. The window converts single files and whole directory trees;
the command quillmark-convert does the same from scripts.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# The libraries the binaries link (Qt, the C++ runtime) become the package's
# dependencies through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own words in the file dialogs, for the window in Lithuanian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
