# Desktop integration and the Debian package.
#
# Installed with the programs (the desktop entry and the icon are installed
# with the window, in src/app): the SER file type, the thumbnailer entry that
# makes file managers show SER captures, the AppStream metadata, the manual
# pages, and the copyright file and changelog Debian asks for. `cpack -G DEB`
# in a build folder packs it all; scripts/package.sh does that and checks the
# result.

# Directories the install creates are rwxr-xr-x whatever the umask: Debian
# refuses group-writable ones. Included before the subdirectories so that
# their install rules use it too.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(QUORVALE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(QUORVALE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorvale)

install(FILES ${QUORVALE_PACKAGING_DIR}/quorvale-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME quorvale.xml)
install(FILES ${QUORVALE_PACKAGING_DIR}/quorvale.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${QUORVALE_PACKAGING_DIR}/org.quorvale.quorvale.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QUORVALE_PACKAGING_DIR}/copyright DESTINATION ${QUORVALE_DOC_DIR})

# Manual pages and the changelog are installed gzipped, as Debian wants them;
# -n leaves out the name and time, so every build gives the same bytes.
find_program(QUORVALE_GZIP gzip REQUIRED)
set(QUORVALE_GZIPPED)
function(quorvale_gzip source copy)
  configure_file(${source} ${copy} @ONLY)
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${QUORVALE_GZIP} -9 -n -k -f ${copy}
                     DEPENDS ${copy}
                     VERBATIM)
  set(QUORVALE_GZIPPED ${QUORVALE_GZIPPED} ${copy}.gz PARENT_SCOPE)
endfunction()
quorvale_gzip(${QUORVALE_PACKAGING_DIR}/man/quorvale.1.in ${PROJECT_BINARY_DIR}/man/quorvale.1)
quorvale_gzip(${QUORVALE_PACKAGING_DIR}/man/quorvale-cli.1.in ${PROJECT_BINARY_DIR}/man/quorvale-cli.1)
quorvale_gzip(${QUORVALE_PACKAGING_DIR}/changelog ${PROJECT_BINARY_DIR}/doc/changelog)
add_custom_target(quorvale_docs ALL DEPENDS ${QUORVALE_GZIPPED})
install(FILES ${PROJECT_BINARY_DIR}/man/quorvale.1.gz ${PROJECT_BINARY_DIR}/man/quorvale-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz DESTINATION ${QUORVALE_DOC_DIR})

# The Debian package. Runtime dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvale developers")
set(CPACK_PACKAGE_CONTACT "The Quorvale developers <maintainers@quorvale.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SER capture previews, playback and GIF export for astronomers")
set(CPACK_PACKAGE_DESCRIPTION "Quorvale is a small desktop tool for amateur astronomers who capture planets
and the Moon as SER videos. It previews every SER file of a capture folder as
a gray JPEG, plays the folder's JPEG or PNG images as an animation in groups
of images of the same size, and exports them as one animated GIF.

quorvale-cli runs the same jobs without a display. File managers show
thumbnails of SER captures through it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quorvale.org/)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
