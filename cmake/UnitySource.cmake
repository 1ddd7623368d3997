# Writes one source that compiles several test files at once (cmake -P, with
# OUT and SOURCES, the files separated by "|").
#
# Each file goes into a namespace of its own, so that the helpers of two
# files may share a name. Their headers are included first, outside those
# namespaces: every header is guarded, so a file's own includes then add
# nothing inside its namespace.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" sources "${SOURCES}")
set(includes)
set(bodies)
set(index 0)
foreach(src IN LISTS sources)
    file(STRINGS ${src} lines REGEX "^[ \t]*#[ \t]*(include|if|endif)")
    set(depth 0)
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*#[ \t]*if")
            math(EXPR depth "${depth} + 1")
        elseif(line MATCHES "^[ \t]*#[ \t]*endif")
            math(EXPR depth "${depth} - 1")
        elseif(depth EQUAL 0 AND NOT line IN_LIST includes)
            list(APPEND includes "${line}")
        endif()
    endforeach()
    string(APPEND bodies "namespace quorin_unity_${index} {\n#include \"${src}\"\n} // namespace quorin_unity_${index}\n")
    math(EXPR index "${index} + 1")
endforeach()
list(JOIN includes "\n" head)
# A test class deriving from a fixture of its file's anonymous namespace is
# as local as before; only its place in an included file makes GCC warn.
file(WRITE ${OUT} "// Generated from the test files below; edit those.\n"
                  "#pragma GCC diagnostic ignored \"-Wsubobject-linkage\"\n${head}\n\n${bodies}")
