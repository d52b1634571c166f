# Toolkit backends as a declared choice of every executable.
#
# The toolkit's shared code (platform_ui_core) and the libraries written
# against it (core, console) call into a backend they do not name, so that
# each program chooses one: platform_ui_gtk for people, platform_ui_headless
# for unit tests. The choice is declared once per executable:
#
#   rlx_add_program(<name> BACKEND <gtk|headless|none> SOURCES ... [LIBS ...])
#   rlx_add_test(... BACKEND ...)     (tests/CMakeLists.txt)
#   rlx_add_bench(... BACKEND ...)    (bench/CMakeLists.txt)
#
# A library that needs a backend says so with rlx_needs_backend(<library>).
# When the top directory is done, every executable of the project is checked:
# it was made by one of the helpers, so it declared a backend; it does not
# declare `none` while something it links needs a backend; and it does not
# link a backend library by hand. A missing backend is thus a configure
# error instead of undefined toolkit symbols at link time.

set(RLX_BACKEND_LIBRARIES platform_ui_gtk platform_ui_headless)

# Marks `library` as one whose code calls into the toolkit's backend.
function(rlx_needs_backend library)
  set_property(TARGET ${library} PROPERTY RLX_NEEDS_BACKEND ON)
endfunction()

# Links the backend `kind` into executable `target` (after what it already
# links) and records the choice for the final check. `caller` names the
# helper in error messages.
function(rlx_use_backend target kind caller)
  if(kind STREQUAL "")
    message(FATAL_ERROR "${caller}(${target}): BACKEND is required (gtk, headless or none)")
  endif()
  if(NOT kind MATCHES "^(gtk|headless|none)$")
    message(FATAL_ERROR "${caller}(${target}): BACKEND must be gtk, headless or none, not \"${kind}\"")
  endif()
  if(NOT kind STREQUAL "none")
    target_link_libraries(${target} PRIVATE platform_ui_${kind})
  endif()
  set_property(TARGET ${target} PROPERTY RLX_BACKEND ${kind})
  set_property(TARGET ${target} PROPERTY RLX_DECLARED_BY ${caller})
endfunction()

# rlx_add_program(<name> BACKEND <gtk|headless|none> SOURCES ... [LIBS ...])
function(rlx_add_program name)
  cmake_parse_arguments(ARG "" "BACKEND" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  rlx_use_backend(${name} "${ARG_BACKEND}" rlx_add_program)
  rlx_target_warnings(${name})
endfunction()

# The targets that `libraries` (a link list) bring in, transitively, into
# the variable named by `out`. Static libraries carry their private
# dependencies as $<LINK_ONLY:...>, which counts; other generator
# expressions are not followed.
function(_rlx_link_closure out)
  set(seen "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    list(APPEND seen ${item})
    get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_rlx_check_backend target)
  get_target_property(kind ${target} RLX_BACKEND)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH where "${PROJECT_SOURCE_DIR}" "${dir}")
  if(NOT kind)
    message(SEND_ERROR "${where}: executable ${target} declares no toolkit backend: "
                       "make it with rlx_add_program, rlx_add_test or rlx_add_bench and BACKEND gtk, headless or none")
    return()
  endif()
  get_target_property(caller ${target} RLX_DECLARED_BY)
  get_target_property(direct ${target} LINK_LIBRARIES)
  if(NOT direct)
    set(direct "")
  endif()
  # Leave out the backend the helper added; any other is a hand-made link.
  set(linked ${direct})
  if(NOT kind STREQUAL "none")
    list(FIND linked platform_ui_${kind} at)
    list(REMOVE_AT linked ${at})
  endif()
  foreach(library IN LISTS linked)
    if(library IN_LIST RLX_BACKEND_LIBRARIES)
      message(SEND_ERROR "${where}: ${caller}(${target}) links ${library} by hand: declare it as BACKEND instead")
    endif()
  endforeach()
  if(kind STREQUAL "none")
    _rlx_link_closure(closure ${direct})
    foreach(library IN LISTS closure)
      get_target_property(needs ${library} RLX_NEEDS_BACKEND)
      if(needs)
        message(SEND_ERROR "${where}: ${caller}(${target}) declares BACKEND none but links ${library}, "
                           "which needs a toolkit backend: declare BACKEND headless or gtk")
      endif()
    endforeach()
  endif()
endfunction()

function(_rlx_executables_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _rlx_executables_below("${subdir}" below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(_rlx_check_all_backends)
  _rlx_executables_below("${PROJECT_SOURCE_DIR}" executables)
  foreach(target IN LISTS executables)
    _rlx_check_backend(${target})
  endforeach()
endfunction()

# Runs when the top directory has been read, so that link libraries added
# after a helper call are seen too.
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _rlx_check_all_backends)
