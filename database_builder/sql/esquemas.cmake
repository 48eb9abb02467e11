# The DDL of the four database files, kept once in this folder.
#
#   include(<this folder>/esquemas.cmake)
#   vorsa_embute_esquemas(<target> <namespace>)
#
# compiles into <target> a generated source, and puts on its include path a
# generated header "esquemas_sql.hpp", that declare in namespace <namespace>
#
#   extern const std::string_view kCnpjSql;          // cnpj.sql
#   extern const std::string_view kVorsaSql;         // vorsa.sql
#   extern const std::string_view kVorsaSearchSql;   // vorsa_search.sql
#   extern const std::string_view kCnpjLinksEteSql;  // cnpj_links_ete.sql
#
# each the whole text of its file: plain DDL (tables first, then indexes)
# that sqlite3_exec runs as it is on an empty database.
include("${CMAKE_CURRENT_LIST_DIR}/../embute_textos.cmake")

function(vorsa_embute_esquemas alvo namespace)
  set(pasta "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  vorsa_embute_textos(${alvo} esquemas_sql ${namespace}
    kCnpjSql "${pasta}/cnpj.sql"
    kVorsaSql "${pasta}/vorsa.sql"
    kVorsaSearchSql "${pasta}/vorsa_search.sql"
    kCnpjLinksEteSql "${pasta}/cnpj_links_ete.sql")
endfunction()
