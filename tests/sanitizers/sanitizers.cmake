# tests/sanitizers/sanitizers.cmake: gives every program of a sanitizer build
# the sanitizers' default options and suppressions (sanitizer_defaults.cpp),
# so that no test has to set them in its environment.

# Every executable target defined in dir and below.
function(dzd_executables_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    dzd_executables_under(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(dzd_add_sanitizer_defaults top)
  dzd_executables_under(${top} programs)
  foreach(t IN LISTS programs)
    target_sources(${t} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizer_defaults.cpp)
  endforeach()
endfunction()
