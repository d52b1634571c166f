# Warning flags shared by every target of the project. rlx_target_warnings()
# is called on each library and executable we own; third-party code is not
# affected.
function(rlx_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wformat=2
    -Wimplicit-fallthrough
    # GCC 12 reports overlapping copies inside std::string that cannot
    # happen (its bug 105329) once -O2 inlines them; drop with a newer GCC.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  if(RLX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
