# SPDX-License-Identifier: MIT
# Run by cpack once the package is made. CPack adds maintainer scripts that call ldconfig
# for any shared object below /usr/lib; the plug-ins are in a private folder that the
# dynamic linker never searches, so the package is made again without them (the same
# files, the same timestamps: dpkg-deb takes SOURCE_DATE_EPOCH).
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${deb} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
