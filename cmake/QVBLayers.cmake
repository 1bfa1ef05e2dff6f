# Layer include roots. Every header is included as "layer/Header.h". A layer library
# exports a root of its own that holds one entry, `layer`, linked to src/layer: a source
# file sees the headers of its own layer and of the layers its target links to, and an
# include of any other layer (an upward include) fails to compile.
function(qvb_layer_include_root target layer)
    set(root ${CMAKE_BINARY_DIR}/include/${layer})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY") # header-only, as the test support
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
