# SPDX-License-Identifier: MIT
# What a desktop needs beside the programs (menu entry, icon, metainfo, manual pages, the
# licence and the examples), and the Debian package: cpack -G DEB in the build tree.
set(ZENT_RELEASE_DATE 2026-12-22)
set(ZENT_RELEASE_DATE_RFC "Tue, 22 Dec 2026 12:00:00 +0000")
set(ZENT_APPSTREAM_ID localhost.zentrova.Zentrova)
set(pack ${PROJECT_SOURCE_DIR}/packaging)
set(made ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(FILES ${pack}/zentrova.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${pack}/${ZENT_APPSTREAM_ID}.metainfo.xml.in ${made}/${ZENT_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${made}/${ZENT_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon, drawn by tools/drawpictures; in the build tree too, where zenthost finds it.
file(GLOB_RECURSE icons CONFIGURE_DEPENDS RELATIVE ${pack}/icons ${pack}/icons/hicolor/*)
foreach(icon ${icons})
  configure_file(${pack}/icons/${icon} ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_DATADIR}/icons/${icon} COPYONLY)
  get_filename_component(folder ${icon} DIRECTORY)
  install(FILES ${pack}/icons/${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/${folder})
endforeach()

# Manual pages and the changelog, compressed as Debian wants them (gzip -9n: no name, no time).
set(compressed)
foreach(page zenthost.1 zentsim.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${made}/${page} @ONLY)
  list(APPEND compressed ${made}/${page}.gz)
  install(FILES ${made}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${pack}/changelog.in ${made}/changelog @ONLY)
list(APPEND compressed ${made}/changelog.gz)
foreach(file ${compressed})
  string(REGEX REPLACE "\\.gz$" "" plain ${file})
  add_custom_command(OUTPUT ${file} COMMAND gzip -9nkf ${plain} DEPENDS ${plain} VERBATIM)
endforeach()
add_custom_target(zent_compressed ALL DEPENDS ${compressed})
install(FILES ${pack}/copyright ${made}/changelog.gz DESTINATION ${ZENT_DOC_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${ZENT_DOC_INSTALL_DIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentrova)
set(CPACK_PACKAGE_VENDOR "Zentrova developers")
set(CPACK_PACKAGE_CONTACT "Zentrova developers <developers@zentrova.localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programmable button bar for the desktop")
set(CPACK_PACKAGE_DESCRIPTION [=[
Zentrova is a thin bar of sixteen programmable buttons that sits across a
desktop host window. A button sends keys to the program you are in, starts a
program, starts a program and then sends it keys, or plays a script; it can
show a picture of your choice and a status-line message.
.
Right-click gestures program the buttons, a Tools button edits or clears them,
a Recorder button starts a macro recorder (such as cnee) and keeps a list of
recorded macros, and a Mover button moves the bar between three positions.
Settings live in two plain-text files in a private folder.
.
The package has the desktop host zenthost and the scripted host zentsim, which
runs scenario files against the bar and prints a JSON Lines transcript.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland plug-in: the bar opens in a Wayland session that has no XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cnee, xdg-utils")
set(CPACK_POST_BUILD_SCRIPTS ${pack}/no-ldconfig.cmake)
include(CPack)
