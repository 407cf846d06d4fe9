if(KELVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # A vector's room beyond its size reads as out of bounds, as freed memory
  # does: a loop still walking a list that was cleared or swapped under it
  # fails here, where otherwise the old elements would still be readable.
  add_compile_definitions(_GLIBCXX_SANITIZE_VECTOR=1)
endif()
