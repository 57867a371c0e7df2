# SPDX-License-Identifier: MIT
# What a distribution ships beside the programs: man pages, the bash completion, the
# copyright file and changelog, and the Debian package built from all of it:
#   cmake --build <build> --target package   gives <build>/nivra_<version>_<arch>.deb
# On Windows, the download: a zip of the programs, the licence and a read-me.

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsZip.cmake)
    return()
endif()
if(NOT NIVRA_QT OR NOT UNIX OR APPLE)
    return()
endif()
include(GNUInstallDirs)

set(NIVRA_CONTACT "The nivra authors <nivra@velmo.example>")

set(dist ${PROJECT_SOURCE_DIR}/dist)
set(dist_out ${PROJECT_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${dist_out})

# Man pages from the programs' own --help and --version, its paragraphs put under the
# headings of man-pages(7) by dist/man-help.sh, compressed as Debian wants.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(HELP2MAN AND GZIP)
    set(man_pages)
    foreach(program nivra nivra-render)
        set(page ${dist_out}/${program}.1)
        add_custom_command(OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${NIVRA_RELEASE_EPOCH}
                ${HELP2MAN} --no-info --section=1 --include=${dist}/${program}.h2m
                --output=${page} "sh ${dist}/man-help.sh $<TARGET_FILE:${program}>"
            COMMAND ${GZIP} -9nf ${page}
            DEPENDS ${program} ${dist}/${program}.h2m ${dist}/man-help.sh
            COMMENT "Writing the man page of ${program}"
            VERBATIM)
        list(APPEND man_pages ${page}.gz)
    endforeach()
    add_custom_target(nivra-man-pages ALL DEPENDS ${man_pages})
    install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(WARNING "help2man or gzip not found: no man pages")
endif()

# nivra as an xscreensaver hack: where xscreensaver looks for its hacks, a link to the
# program, and the settings it shows for it.
file(RELATIVE_PATH hack_target ${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver ${CMAKE_INSTALL_FULL_BINDIR}/nivra)
file(CREATE_LINK ${hack_target} ${dist_out}/nivra-hack SYMBOLIC)
install(FILES ${dist_out}/nivra-hack DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver RENAME nivra)
install(FILES ${dist}/nivra.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

foreach(program nivra nivra-render)
    install(FILES ${dist}/${program}.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME ${program})
endforeach()

# The Debian changelog, compressed without a name or time stamp, and the copyright file.
add_custom_command(OUTPUT ${dist_out}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${dist}/changelog ${dist_out}/changelog
    COMMAND ${GZIP} -9nf ${dist_out}/changelog
    DEPENDS ${dist}/changelog
    VERBATIM)
add_custom_target(nivra-changelog ALL DEPENDS ${dist_out}/changelog.gz)
install(FILES ${dist}/copyright ${dist_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nivra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velmo)
set(CPACK_PACKAGE_CONTACT ${NIVRA_CONTACT})
set(CPACK_PACKAGE_HOMEPAGE_URL https://velmo.example/nivra)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
if(CMAKE_OBJCOPY)
    set(CPACK_NIVRA_OBJCOPY ${CMAKE_OBJCOPY})
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianStrip.cmake)
endif()
set(CPACK_NIVRA_RELEASE_EPOCH ${NIVRA_RELEASE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageTime.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's window system plugins are only recommended by its libraries; without them
# the window cannot open: the X11 one is in qt6-qpa-plugins, the Wayland one in
# qt6-wayland, without which a Wayland session with no XWayland has nothing to open on.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
# The link opens the web page through xdg-open, which does nothing without xdg-utils.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
# It is a screen saver as well, for xscreensaver.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "glowing burst of light, animated in a small window")
set(CPACK_PACKAGE_DESCRIPTION [=[nivra opens a small window in which, frame after frame, a field of light
grows outward from a bright disc in flickering, flame-like rays, through
red, orange and yellow to white. Its + button starts the glow, its - button
stops it.

The glow is fully deterministic: the same start gives the same frames, bit
for bit. The package also contains nivra-render, which computes the same
frames without a window and writes them as PNG pictures or as a raw or PAM
stream, for a still, a wallpaper or a video made with ffmpeg.

nivra is also a screen saver: xscreensaver runs it as a hack, full screen,
paced, with a new glow every so often.]=])
include(CPack)
