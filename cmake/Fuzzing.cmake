# The fuzz tree (KELVANE_BUILD_FUZZ, with clang): every library in it is built
# with libFuzzer's coverage instrumentation and the sanitizers, so a fuzz
# target sees the branches of the parsers it calls wherever they live (a
# plug-in's library, the support layer, the stand-ins), not only its own.
# Undefined behaviour stops the run like a crash, so libFuzzer keeps the input.
if(KELVANE_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  kelvane_no_fake_stacks()
  add_link_options(-fsanitize=address,undefined)
endif()
