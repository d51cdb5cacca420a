# Peer programs, compared and never depended on: each is built only where its package is found
# on this machine, and none is in the project's package list.
find_package(SFML 2.5 QUIET COMPONENTS graphics window system)
if(SFML_FOUND)
  set(TLV_PEER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SfmlPeer.cpp)
  set(TLV_PEER_LIBS sfml-graphics sfml-window sfml-system)
else()
  set(TLV_PEER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoPeer.cpp)
  set(TLV_PEER_LIBS)
endif()
# LÖVE runs its script of the same sprites, as a program of its own: the scene benchmark's
# LoveSprites rows start it (bench/peers/LovePeer.cpp), and bench/peers/love/run.sh times it alone.
find_program(TLV_LOVE love)
if(TLV_LOVE)
  set(TLV_LOVE_PEER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/LovePeer.cpp)
  set(TLV_LOVE_PEER_DEFINITIONS TLV_LOVE="${TLV_LOVE}" TLV_LOVE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/love")
endif()
