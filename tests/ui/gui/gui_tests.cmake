# Window tests with QtTest. One executable per *_gui.cpp here on the
# offscreen platform, and one per *_x11.cpp on a real X server (Xvfb) of its
# own, once bare and once under a window manager, with screenshots of the
# screen itself. Each test has its own temporary root (VELMARK_ROOT is set by
# the tests themselves) and a hard time limit, since a modal dialog left open
# by a failed check would otherwise wait for ever.
file(GLOB GUI_TEST_SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/ui/gui/*_gui.cpp)
foreach(src ${GUI_TEST_SRCS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src} ${CMAKE_SOURCE_DIR}/tests/support/gui/gui_support.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  # Test bodies at -Og, as the other tests (tests/CMakeLists.txt says why).
  target_compile_options(${name} PRIVATE -Og)
  target_link_libraries(${name} PRIVATE velmark_ui_qt Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  # Each algorithm of a desktop test runs in a child of its own: minutes on
  # a loaded two-core machine.
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELMARK_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
endforeach()

file(GLOB X11_TEST_SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/ui/gui/*_x11.cpp)
foreach(src ${X11_TEST_SRCS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src} ${CMAKE_SOURCE_DIR}/tests/support/gui/gui_support.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  # Test bodies at -Og, as the other tests (tests/CMakeLists.txt says why).
  target_compile_options(${name} PRIVATE -Og)
  target_link_libraries(${name} PRIVATE velmark_ui_qt Qt6::Test)
  foreach(variant bare wm)
    set(wm_flag "")
    if(variant STREQUAL "wm")
      set(wm_flag "--wm")
    endif()
    add_test(NAME ${name}_${variant}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/ui/gui/on_x_server.sh ${wm_flag} -- $<TARGET_FILE:${name}>)
    # A test function may take minutes on a loaded two-core machine (an
    # isolated Init growing to its memory limit): past QTest's 300 s default.
    set_tests_properties(${name}_${variant} PROPERTIES
      TIMEOUT 1200
      LABELS slow
      SKIP_RETURN_CODE 77
      ENVIRONMENT "VELMARK_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;QTEST_FUNCTION_TIMEOUT=900000")
  endforeach()
endforeach()

# This one starts the real program.
if(TARGET message_box_app_x11 AND TARGET velmark)
  add_dependencies(message_box_app_x11 velmark)
endif()
