# One switch for the sanitizer builds that CI runs besides the plain one.
if(LUMETRA_SANITIZE STREQUAL "address-undefined")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(LUMETRA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT LUMETRA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown LUMETRA_SANITIZE value '${LUMETRA_SANITIZE}'")
endif()

# The fuzz build (clang only) instruments everything for coverage; the fuzz
# targets themselves link libFuzzer's main.
option(LUMETRA_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(LUMETRA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
