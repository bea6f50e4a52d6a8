# One strict warning set and the sanitizer switches, applied per target.
function(shoalmark_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(SHOALMARK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    # Programs keep the libraries they load, so that leak reports can name them.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/sanitizer/KeepLibrariesLoaded.cpp")
    endif()
  endif()
  if(SHOALMARK_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(SHOALMARK_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# No fused multiply-adds, whatever machine the build targets: the fish's
# surface stages give VTK's filters' results to the bit, and the scene's
# numbers stay those of the plain expressions.
function(shoalmark_exact_float target)
  target_compile_options(${target} PRIVATE -ffp-contract=off)
endfunction()
