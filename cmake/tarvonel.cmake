# tarvonel_test(NAME SOURCES ... LIBS ...): one GoogleTest binary whose tests are registered with CTest.
# The shared test main gives every test process a namespace of its own for named objects,
# so that tests run in parallel and never reach a daemon that is running.
# With TARVONEL_TESTS off nothing is built; callers test `if(TARGET NAME)` before using it.
function(tarvonel_test name)
  if(NOT TARVONEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tarvonel_test_main)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${name}."
    NO_PRETTY_VALUES
    PROPERTIES LABELS ${name} ENVIRONMENT "TARVONEL_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

# tarvonel_library(NAME LIBS ...): a static library of every .cpp of the folder except the
# tests (*_test.cpp), the code only tests link (*_testing.cpp) and programs (*_main.cpp).
function(tarvonel_library name)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_testing|_main)\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
endfunction()

# tarvonel_folder_tests(NAME LIBS ...): one test binary of every *_test.cpp of the folder.
function(tarvonel_folder_tests name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(sources)
    tarvonel_test(${name} SOURCES ${sources} LIBS ${T_LIBS})
  endif()
endfunction()
