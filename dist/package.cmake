# `make package`: a Debian package of everything installed, built by CPack. The run-time
# dependencies come from the programs' linked libraries (dpkg-shlibdeps) plus the font the game
# draws its texts with and the sound mixer.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pokoran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(POKORAN_MAINTAINER "The pokoran developers <pokoran@users.noreply.github.com>" CACHE STRING
  "Maintainer named in the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${POKORAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The mixer is loaded at run time, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, libsdl2-mixer-2.0-0 (>= 2.0.2)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small pachi-slot machine for the desktop")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pokoran is a single-player slot machine in the Japanese pachi-slot manner:
bet one to five coins with the keyboard, start three reels, watch them stop
one by one and get paid coin by coin. A hidden temperament of the machine
decides every result and drifts from game to game; the coins are kept
between runs.
.
The package also holds pokoran-lab, which replays scripted games, prints the
machine's exact figures and measures them over simulated games, and
pokoran-ranking, the web page that takes the password screen's coins.")
include(CPack)
