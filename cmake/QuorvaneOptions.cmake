# One options target: the language standard, the warnings (errors unless a
# packager turns QUORVANE_WERROR off; scripts/test.sh turns it on) and Qt's
# strict text defines. Every target of the project links it.
add_library(quorvane_options INTERFACE)
target_compile_features(quorvane_options INTERFACE cxx_std_20)
if(QUORVANE_WERROR)
  target_compile_options(quorvane_options INTERFACE -Werror)
endif()
target_compile_options(quorvane_options INTERFACE
  -Wall -Wextra -Wpedantic
  -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wshadow
  -Wcast-align -Wformat=2 -Wimplicit-fallthrough
  # g++ 12 raises these two falsely inside libstdc++'s own string code at -O2
  # and above (GCC bugs 105329 and 105651); they would fail clean builds.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict -Wno-maybe-uninitialized>)
target_compile_definitions(quorvane_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_KEYWORDS)

if(QUORVANE_SANITIZE)
  # The library's own checks as well: an index past the end of a vector or a
  # string stops the test instead of reading whatever lies there.
  target_compile_options(quorvane_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_definitions(quorvane_options INTERFACE _GLIBCXX_ASSERTIONS)
  target_link_options(quorvane_options INTERFACE -fsanitize=address,undefined)
endif()

if(QUORVANE_TSAN)
  # ThreadSanitizer for the threaded parts; scripts/test.sh builds only their
  # tests with it (it cannot be combined with AddressSanitizer).
  target_compile_options(quorvane_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_definitions(quorvane_options INTERFACE _GLIBCXX_ASSERTIONS)
  target_link_options(quorvane_options INTERFACE -fsanitize=thread)
endif()

if(QUORVANE_FUZZ)
  # libFuzzer's coverage hooks in every library; the fuzz programs add the
  # fuzzer's own main when they link.
  target_compile_options(quorvane_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(quorvane_options INTERFACE -fsanitize=address,undefined)
endif()

# quorvane_add_test(NAME name SOURCES ... LIBS ... [ARGS ...] [GUI])
# Registers one test executable with ctest. A GUI test gets a main() that
# creates the QApplication first (tests/window/GuiTestMain.cpp) and links Qt
# Widgets and Qt Test; every test runs on the offscreen platform and gets its
# own temporary HOME and XDG folders, so no test ever reads or writes the real
# user's settings.
function(quorvane_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE quorvane_options quorvane_test_support ${T_LIBS})
  if(T_GUI)
    target_sources(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/window/GuiTestMain.cpp)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Widgets Qt6::Test)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  set(env "QT_QPA_PLATFORM=offscreen" "QUORVANE_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp/${T_NAME}"
          "HOME=${CMAKE_BINARY_DIR}/test-tmp/${T_NAME}/home"
          "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-tmp/${T_NAME}/config"
          "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
          "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# quorvane_layer(TARGET LAYER)
# Sources include the project's headers by their layer, "foundation/Failure.h",
# never by bare name. A target sees its own layer's headers and, through the
# libraries it links, those of the layers below it, never those above: each
# layer's include root in the build tree holds one link, to that layer's folder
# only, so a core library that includes "window/Form1.h" does not build.
function(quorvane_layer target layer)
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  if(NOT IS_SYMLINK ${root}/${layer})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
