# The desktop kit on SDL2 (included by the top CMakeLists.txt): the game's
# window, the tools that open one, and the tests of the real kit.
file(GLOB KIT_SDL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(kit_sdl OBJECT ${KIT_SDL_SOURCES} ${ICON_PICTURES} ${CMAKE_SOURCE_DIR}/platform/platform.h)
target_link_libraries(kit_sdl PUBLIC tamafuri_core PkgConfig::KITLIBS)
