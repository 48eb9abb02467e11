# Run at build time (see CMakeLists.txt beside it): writes SAIDA, a source
# that defines the constant CONSTANTE of namespace NAMESPACE (default http)
# with the whole text of the template ARQUIVO.
if(NOT DEFINED NAMESPACE)
  set(NAMESPACE http)
endif()
set(delimitador "modelo_html")
file(READ "${ARQUIVO}" texto)
string(FIND "${texto}" ")${delimitador}\"" fim)
if(NOT fim EQUAL -1)
  message(FATAL_ERROR "${ARQUIVO}: o texto contém )${delimitador}\"")
endif()
file(WRITE "${SAIDA}"
     "// Generated from ${ARQUIVO}: do not edit.\n#include <string_view>\nnamespace ${NAMESPACE} {\n"
     "extern const std::string_view ${CONSTANTE};\n"
     "const std::string_view ${CONSTANTE} = R\"${delimitador}(${texto})${delimitador}\";\n"
     "}  // namespace ${NAMESPACE}\n")
