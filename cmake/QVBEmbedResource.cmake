# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DTYPE=TYPE -DNAME=NAME -P QVBEmbedResource.cmake
# Writes a C++ file that carries the bytes of INPUT and registers them as the program's
# resource NAME of type TYPE (ui/UModuleResources.h) when the program starts.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# 16 bytes a line
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(inputName ${INPUT} NAME)
file(WRITE ${OUTPUT}.tmp "// Generated from ${inputName} by cmake/QVBEmbedResource.cmake: the resource
// \"${NAME}\" of type \"${TYPE}\", ${size} bytes.
#include \"ui/UModuleResources.h\"

namespace {

alignas(16) const unsigned char kBytes[] = {
    ${bytes}
};

const qvb::TProgramResource kResource(\"${TYPE}\", \"${NAME}\", kBytes, sizeof kBytes);

} // namespace
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
