# The headless kit (included by the top CMakeLists.txt): a virtual clock,
# scripted input and a record of frames and sounds, for the tests, the
# benchmarks and the tools that need no window.
file(GLOB KIT_HEADLESS_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(kit_headless OBJECT ${KIT_HEADLESS_SOURCES})
target_link_libraries(kit_headless PUBLIC tamafuri_core)
