# kelvane_no_fake_stacks(): no code for AddressSanitizer's check of a stack
# object used after its function returned. clang otherwise gives every
# function with a stack object a second way to lay out its frame, taken only
# when a run sets detect_stack_use_after_return, which no run here does: the
# code is compiled for nothing. Every check a run makes is as before.
function(kelvane_no_fake_stacks)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize-address-use-after-return=never)
  endif()
endfunction()

if(KELVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # A vector's room beyond its size reads as out of bounds, as freed memory
  # does: a loop still walking a list that was cleared or swapped under it
  # fails here, where otherwise the old elements would still be readable.
  add_compile_definitions(_GLIBCXX_SANITIZE_VECTOR=1)
  kelvane_no_fake_stacks()
endif()
