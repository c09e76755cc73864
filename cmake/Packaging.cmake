# Desktop integration and the two Debian packages.
#
# Everything installed belongs to one of two install components, and
# `cpack -G DEB` in a build folder makes one package of each:
#   cli     quorvale-cli: the command line, the thumbnailer entry, the SER
#           file type, bash completion and its manual page. No Qt, so that a
#           headless capture computer needs no display libraries.
#   window  quorvale: the window, its desktop entry, icon, AppStream metadata
#           and manual page; it depends on quorvale-cli of the same version
#           and on the font its captions are drawn in.
# The programs, desktop entry and icon are installed in src/cli and src/app;
# the rest here. Each package carries the copyright file and changelog Debian
# asks for. scripts/package.sh makes both packages and checks them.

# Directories the install creates are rwxr-xr-x whatever the umask: Debian
# refuses group-writable ones. Included before the subdirectories so that
# their install rules use it too.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(QUORVALE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(FILES ${QUORVALE_PACKAGING_DIR}/quorvale-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME quorvale.xml COMPONENT cli)
install(FILES ${QUORVALE_PACKAGING_DIR}/quorvale.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers
        COMPONENT cli)
install(FILES ${QUORVALE_PACKAGING_DIR}/quorvale-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorvale-cli COMPONENT cli)
install(FILES ${QUORVALE_PACKAGING_DIR}/org.quorvale.quorvale.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)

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
install(FILES ${PROJECT_BINARY_DIR}/man/quorvale-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
install(FILES ${PROJECT_BINARY_DIR}/man/quorvale.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT window)
set(QUORVALE_DEBIAN_DOCS ${QUORVALE_PACKAGING_DIR}/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${QUORVALE_DEBIAN_DOCS} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvale-cli COMPONENT cli)
install(FILES ${QUORVALE_DEBIAN_DOCS} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvale COMPONENT window)

# The Debian packages. Library dependencies come from dpkg-shlibdeps, for
# each package from its own programs.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli window)
set(CPACK_PACKAGE_NAME quorvale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvale developers")
set(CPACK_PACKAGE_CONTACT "The Quorvale developers <quorvale@example.org>")
# Each package has its own summary, the first line of its description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_CLI_PACKAGE_NAME quorvale-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION "SER capture previews, image groups, GIFs and thumbnails without a display
quorvale-cli runs the jobs of the Quorvale window on a machine without a
display, such as a capture computer reached over SSH: a gray JPEG preview of
the first frame of every SER video of a folder, the image groups of a folder
of JPEG or PNG files, and an animated GIF of them.

It also gives freedesktop file managers thumbnails of SER captures, and
completes its commands in bash. It needs no graphical libraries.")
# The libraries the programs link come from dpkg-shlibdeps (SHLIBDEPS
# below). libimagequant0, for `gif --quality`, is named here too, at the
# version the quality palette was tuned and measured with (Debian 12's): its
# symbols go back further than the behaviour it relies on.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libimagequant0 (>= 2.17)")
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME quorvale)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "SER capture previews, playback and GIF export for astronomers
Quorvale is a small desktop tool for amateur astronomers who capture planets
and the Moon as SER videos. It previews every SER file of a capture folder as
a gray JPEG, plays the folder's JPEG or PNG images as an animation in groups
of images of the same size, and exports them as one animated GIF.")
# The window's captions are laid out for this font's proportions; the log's
# lines begin with emoji, which the system's other fonts mostly lack.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "quorvale-cli (= ${PROJECT_VERSION}), fonts-liberation2")
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS fonts-noto-color-emoji)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
