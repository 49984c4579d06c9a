# Test helpers: one executable per test file group, each a CTest test.
#   lumetra_gtest(NAME SOURCES... [LIBS ...] [LABELS ...])  GoogleTest, core code
#   lumetra_qtest(NAME SOURCES... [LIBS ...] [LABELS ...])  Qt Test, windows (offscreen)
include(GoogleTest)
find_package(GTest REQUIRED)

function(lumetra_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE lumetra_core lumetra_test_support GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "core;${ARG_LABELS}" TIMEOUT 300)
endfunction()

function(lumetra_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS} ${ARG_SOURCES}
    ${PROJECT_SOURCE_DIR}/tests/support/QtThreadSanitizer.cpp ${PROJECT_SOURCE_DIR}/tests/support/ScratchConfig.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE lumetra_gui lumetra_test_support lumetra_gui_test_support Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "gui;${ARG_LABELS}" TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
