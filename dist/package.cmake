# `make package`: three Debian packages built by CPack, one per kind of user: the game for
# players, the lab for those who study the machine, the ranking service for operators. Each
# one's dependencies come from its own programs' linked libraries (dpkg-shlibdeps) plus what
# they load or read at run time. Text is drawn from glyph tables built in, so no font is one.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_PACKAGE_NAME pokoran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${POKORAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The time of every file in the packages (dist/CMakeLists.txt), which CPack reads from the
# environment as it writes each package, and the server's defaults file, checked there.
set(CPACK_POKORAN_SOURCE_DATE_EPOCH ${POKORAN_SOURCE_DATE_EPOCH})
set(CPACK_POKORAN_DEFAULTS_FILE ${POKORAN_RANKING_DEFAULTS_FILE})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_config.cmake)
if(NOT POKORAN_HOMEPAGE STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${POKORAN_HOMEPAGE}")
endif()

set(components)
if(POKORAN_BUILD_GAME)
  list(APPEND components game)
endif()
if(POKORAN_BUILD_LAB)
  list(APPEND components lab)
endif()
if(POKORAN_BUILD_RANKING)
  list(APPEND components ranking)
endif()
set(CPACK_COMPONENTS_ALL ${components})

set(CPACK_DEBIAN_GAME_PACKAGE_NAME pokoran)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_COMPONENT_GAME_DESCRIPTION "small pachi-slot machine for the desktop
Pokoran is a single-player slot machine in the Japanese pachi-slot manner:
bet one to five coins with the keyboard, start three reels, watch them stop
one by one and get paid coin by coin. A hidden temperament of the machine
decides every result and drifts from game to game; the coins are kept
between runs.")

set(CPACK_DEBIAN_LAB_PACKAGE_NAME pokoran-lab)
set(CPACK_DEBIAN_LAB_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_LAB_DESCRIPTION "replays and figures of the Pokoran slot machine
pokoran-lab replays scripted games of the Pokoran slot machine exactly as the
game plays them, with a trace of every tick and the frames it shows; prints
the machine's exact figures (payout rates per temperament) and measures them
over simulated games.")

set(CPACK_DEBIAN_RANKING_PACKAGE_NAME pokoran-ranking)
set(CPACK_DEBIAN_RANKING_PACKAGE_SECTION web)
# The maintainer scripts enable and start the unit through init-system-helpers.
set(CPACK_DEBIAN_RANKING_PACKAGE_DEPENDS "init-system-helpers (>= 1.54~)")
set(CPACK_COMPONENT_RANKING_DESCRIPTION "ranking page of the Pokoran slot machine
pokoran-ranking serves the web page where players of Pokoran enter the coins
and password its password screen shows, ranked by month and of all time, and
the game's web edition beside it. It runs as a hardened systemd service
storing the board in SQLite or PostgreSQL, and has commands to list, remove
and export entries.")
set(CPACK_DEBIAN_RANKING_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/ranking/conffiles ${CMAKE_CURRENT_LIST_DIR}/ranking/postinst
  ${CMAKE_CURRENT_LIST_DIR}/ranking/prerm ${CMAKE_CURRENT_LIST_DIR}/ranking/postrm)
include(CPack)
