# Window tests with QtTest on the offscreen platform: one executable per
# *_gui.cpp here, each with its own temporary root (VELMARK_ROOT is set by
# the tests themselves) and a hard time limit, since a modal dialog left open
# by a failed check would otherwise wait for ever.
file(GLOB GUI_TEST_SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/ui/gui/*_gui.cpp)
foreach(src ${GUI_TEST_SRCS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src} ${CMAKE_SOURCE_DIR}/tests/support/gui/gui_support.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE velmark_ui_qt Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELMARK_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
endforeach()
