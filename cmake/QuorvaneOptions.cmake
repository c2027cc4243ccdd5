# One options target: the language standard, the warnings (errors with
# QUORVANE_WERROR, which scripts/test.sh turns on) and Qt's strict text
# defines. Every target of the project links it.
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

# Every build but a Debug one (Release, the package's; RelWithDebInfo,
# MinSizeRel; None, a packager's own flags) takes Debian's hardening flags as
# dpkg-buildflags gives them with every feature on: fortified library calls,
# the stack protector, format checks, a read-only relocation table bound at
# start (relro, bind-now); and position-independent programs (PIE). The
# programs read files from anywhere. Without dpkg-buildflags, the flags of
# Debian 12's. Source paths are mapped to "." so they do not reach the
# programs (two builds of one commit are byte for byte the same). The
# sanitizer and fuzz builds are checks, not programs anyone installs: they keep
# the sanitizers' own view of every library call.
set(QUORVANE_HARDENING_COMPILE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
set(QUORVANE_HARDENING_LINK -Wl,-z,relro -Wl,-z,now)
find_program(QUORVANE_DPKG_BUILDFLAGS dpkg-buildflags)
if(QUORVANE_DPKG_BUILDFLAGS)
  set(compile)
  set(link)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${QUORVANE_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      continue()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag ${flags})
      # Only the hardening: the optimisation and debug flags stay the build type's.
      if(flag MATCHES "^(-D_FORTIFY_SOURCE|-fstack-protector|-fstack-clash-protection|-fcf-protection|-Wformat|-Werror=format)")
        list(APPEND compile ${flag})
      elseif(flag MATCHES "^-Wl,-z,")
        list(APPEND link ${flag})
      endif()
    endforeach()
  endforeach()
  if(compile AND link)
    set(QUORVANE_HARDENING_COMPILE ${compile})
    set(QUORVANE_HARDENING_LINK ${link})
  endif()
endif()
if(NOT QUORVANE_SANITIZE AND NOT QUORVANE_TSAN AND NOT QUORVANE_FUZZ)
  target_compile_options(quorvane_options INTERFACE
    "$<$<NOT:$<CONFIG:Debug>>:${QUORVANE_HARDENING_COMPILE};-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>")
  target_link_options(quorvane_options INTERFACE "$<$<NOT:$<CONFIG:Debug>>:${QUORVANE_HARDENING_LINK}>")
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  endif()
endif()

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
# user's settings. (Files a test hands to an unprivileged user live in a
# TempDir under the system's temporary folder instead: see tests/support.)
function(quorvane_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE quorvane_options quorvane_test_support ${T_LIBS})
  if(T_GUI)
    target_sources(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/window/GuiTestMain.cpp)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Widgets Qt6::Test)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  set(env "QT_QPA_PLATFORM=offscreen" "HOME=${CMAKE_BINARY_DIR}/test-tmp/${T_NAME}/home"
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
