# The artwork generator's tests; included once, from whichever CMakeLists comes first.
include_guard(GLOBAL)
include(GoogleTest)
foreach(name quantise lettering artwork)
  add_executable(art_${name}_test ${CMAKE_CURRENT_LIST_DIR}/art_${name}_test.cpp)
  target_link_libraries(art_${name}_test PRIVATE artwork GTest::gtest_main)
  gtest_discover_tests(art_${name}_test TEST_PREFIX "art." DISCOVERY_TIMEOUT 30)
endforeach()
