option(SHAPES_FAST "Use the fast paths" OFF)
if(NOT SHAPES_FAST)
  message(WARNING "The fast paths are off")
endif()
