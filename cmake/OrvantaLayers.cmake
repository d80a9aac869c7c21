# The layer order of the libraries. ORVANTA_FOLDERS lists the layout's folders lowest layer first and
# the folders are added in that order, so a library may depend only on libraries that already exist
# when it is defined: a dependency on a library of a folder listed later (or on none at all) stops
# the configuration. Kept apart from Orvanta.cmake so that cmake/tests/layer_order can check it
# without Qt.

# orvanta_check_layer(<name> <dependencies…>): stops the configuration when one of the project's
# libraries among <dependencies> (named orvanta_…) is not defined yet.
function(orvanta_check_layer name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^orvanta_" AND NOT TARGET ${dep})
      message(FATAL_ERROR "${name} (${folder}) depends on ${dep}, which is not defined before it: "
                          "its folder is listed after ${folder} in ORVANTA_FOLDERS, or it does not exist. "
                          "A library depends only on lower layers.")
    endif()
  endforeach()
endfunction()
