# SPDX-License-Identifier: GPL-3.0-or-later
# Installs Vistrum as a Linux desktop program (GNU directory layout,
# freedesktop menu entry, hicolor icons, AppStream metainfo, man pages) and
# describes the Debian package that CPack builds from that installation.
# Included at the end of the top-level CMakeLists.txt, after every target.
#
#   cmake --install BUILD --prefix /usr     the files, anywhere
#   cpack --config BUILD/CPackConfig.cmake  vistrum_<version>_<arch>.deb
#
# Each program is installed only when its target is built; the window's
# desktop files come with the window.

include(GNUInstallDirs)

set(VISTRUM_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VISTRUM_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

set(VISTRUM_MAINTAINER "Vistrum developers <vistrum@example.org>"
    CACHE STRING "Name <e-mail> of the Debian package's maintainer")
set(VISTRUM_HOMEPAGE "https://github.com/vistrum/vistrum"
    CACHE STRING "Home page named in the package and the AppStream metainfo")

# Dates in the metainfo, the man pages and the changelog: the day of the
# build, or of SOURCE_DATE_EPOCH when that is set (reproducible builds).
string(TIMESTAMP VISTRUM_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VISTRUM_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)

# Directories that the installation creates: rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# gzip -9n: the best compression, and no name or time stamp in the header,
# so that the same text always gives the same bytes.
find_program(VISTRUM_GZIP gzip REQUIRED)
set(vistrum_gzipped)
function(vistrum_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${VISTRUM_GZIP} -9nc ${input} > ${output}
    DEPENDS ${input}
    COMMENT "Compressing ${output}"
    VERBATIM)
  set(vistrum_gzipped ${vistrum_gzipped} ${output} PARENT_SCOPE)
endfunction()

# --- Programs and their man pages

# vistrum_man_page(PROGRAM): man/PROGRAM.1.in with the build's values filled
# in, compressed, installed in section 1. A macro, not a function, so that
# vistrum_gzip adds the page to the compressed files of this scope.
macro(vistrum_man_page program)
  configure_file(${VISTRUM_PACKAGING_DIR}/man/${program}.1.in
                 ${VISTRUM_PACKAGING_OUT}/man/${program}.1 @ONLY)
  vistrum_gzip(${VISTRUM_PACKAGING_OUT}/man/${program}.1 ${VISTRUM_PACKAGING_OUT}/man/${program}.1.gz)
  install(FILES ${VISTRUM_PACKAGING_OUT}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endmacro()

set(vistrum_programs)
foreach(program vistrum vistrum-cli vistrum-calldb)
  if(TARGET ${program})
    list(APPEND vistrum_programs ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # A stripped program (the package's) also loses the compilers' notes,
    # which nothing reads at run time, as Debian's dh_strip does.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")
    vistrum_man_page(${program})
  endif()
endforeach()

# --- The window's desktop integration

if(TARGET vistrum)
  # The menu's launcher: runs vistrum in its own settings folder.
  install(PROGRAMS ${VISTRUM_PACKAGING_DIR}/vistrum-menu DESTINATION ${CMAKE_INSTALL_BINDIR})
  vistrum_man_page(vistrum-menu)
  install(FILES ${VISTRUM_PACKAGING_DIR}/vistrum.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VISTRUM_PACKAGING_DIR}/vistrum.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
  install(FILES ${VISTRUM_PACKAGING_DIR}/vistrum.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  configure_file(${VISTRUM_PACKAGING_DIR}/io.github.vistrum.Vistrum.metainfo.xml.in
                 ${VISTRUM_PACKAGING_OUT}/io.github.vistrum.Vistrum.metainfo.xml @ONLY)
  install(FILES ${VISTRUM_PACKAGING_OUT}/io.github.vistrum.Vistrum.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# --- Data and documents

if(EXISTS ${PROJECT_SOURCE_DIR}/data/demo-calls.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/data/demo-calls.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/vistrum)
endif()
# An example contest rules file for vistrum-cli score --rules.
install(FILES ${PROJECT_SOURCE_DIR}/data/contest-rules.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/vistrum)

# A native Debian package carries its changelog as changelog.gz and its
# copyright file uncompressed, both in /usr/share/doc/<package>.
set(vistrum_docdir ${CMAKE_INSTALL_DATADIR}/doc/vistrum)
configure_file(${VISTRUM_PACKAGING_DIR}/changelog.in ${VISTRUM_PACKAGING_OUT}/changelog @ONLY)
vistrum_gzip(${VISTRUM_PACKAGING_OUT}/changelog ${VISTRUM_PACKAGING_OUT}/changelog.gz)
install(FILES ${VISTRUM_PACKAGING_OUT}/changelog.gz ${VISTRUM_PACKAGING_DIR}/copyright
        DESTINATION ${vistrum_docdir})

# Lintian's findings that do not hold for this package, each with its reason.
install(FILES ${VISTRUM_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vistrum)

add_custom_target(vistrum_packaging_files ALL DEPENDS ${vistrum_gzipped})

# --- The Debian package

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrum)
set(CPACK_PACKAGE_VENDOR "Vistrum developers")
set(CPACK_PACKAGE_CONTACT "${VISTRUM_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VISTRUM_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "distance and bearing to a radio station from its call sign or locator")
set(CPACK_PACKAGE_DESCRIPTION
"Vistrum is a small, fast desktop tool for radio amateurs. Type a call sign
or a Maidenhead locator (WWL) and it shows the station's locator or locators
with the distance (QRB, whole kilometres on the International ellipsoid of
1924) and the bearing (QTF, whole degrees) from your own locator.

Call signs are looked up in a local database of fixed-size records, which
vistrum-calldb builds from a plain list of calls and locators. vistrum-cli
gives the same distances and bearings from scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the shared libraries the programs link (Qt 6, the C++
# runtime), as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window also needs Qt's platform plugins, which Qt loads at run time and
# which libqt6gui6 only recommends: X11 (xcb, in qt6-qpa-plugins) and
# Wayland (qt6-wayland), so that it opens on a Wayland desktop without
# XWayland; and the font its layout is measured in, Liberation Sans
# (Arial's widths).
# vistrum-cli map draws with cairo, reads coastlines with shapelib (both
# also found by dpkg-shlibdeps, named here so that the map's needs are
# stated once) and writes its texts in DejaVu Sans.
set(vistrum_depends "libcairo2, libshp2, fonts-dejavu-core")
if(TARGET vistrum)
  string(APPEND vistrum_depends ", qt6-qpa-plugins, qt6-wayland, fonts-liberation2")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${vistrum_depends}")
# The list of active contest calls that query --partial takes (MASTER.SCP)
# and the prefix table edi names countries from (cty.csv) come from Debian's
# hamradio-files; both tools work without it.
# The coastlines of vistrum-cli map come from python-cartopy-data; without it
# the maps have none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hamradio-files, python-cartopy-data")
# Turning an antenna goes through Hamlib's rotctld, a daemon of its own that
# only a station with a rotator runs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libhamlib-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
