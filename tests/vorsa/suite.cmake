# vorsa_tests: the server's tests, folder by folder as in vorsa/.
# What the server's tests and the browser suite's database maker share.
add_library(vorsa_apoio_testes STATIC "${CMAKE_CURRENT_SOURCE_DIR}/vorsa/apoio/bases_teste.cpp")
target_include_directories(vorsa_apoio_testes
  PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/vorsa" "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(vorsa_apoio_testes
  PUBLIC vorsa_sqlite_cnpj
  PRIVATE vorsa_warnings comum esquemas_sql)

vorsa_test_binary(vorsa_tests FOLDER vorsa
  LIBS vorsa_app vorsa_web vorsa_sqlite_cnpj vorsa_busca vorsa_i2 vorsa_ooxml vorsa_http
       vorsa_config comum vorsa_apoio_testes
       # What the tests use directly: the HTTP client, the stand-in web
       # service, the template and workbook readers.
       CURL::libcurl PkgConfig::MHD PkgConfig::LIBZIP PkgConfig::PUGIXML dep_mustache
       esquemas_sql
  SOURCES
    vorsa_programa_test.cpp vorsa_rotas_test.cpp
    config/console_test.cpp config/ini_test.cpp config/vorsa_config_test.cpp
    http/aplicacao_test.cpp http/corpo_test.cpp http/erros_test.cpp http/estaticos_test.cpp
    http/fila_por_endereco_test.cpp http/memoria_test.cpp http/servidor_test.cpp
    http/tipos_test.cpp http/trabalhadores_test.cpp http/trava_test.cpp
    modulos/busca/busca_google_test.cpp modulos/busca/cliente_http_test.cpp
    modulos/busca/documentos_test.cpp modulos/busca/paginas_test.cpp
    modulos/busca/reconhecedor_test.cpp modulos/busca/rota_busca_google_test.cpp
    modulos/busca/texto_html_test.cpp modulos/busca/vorsa_busca_test.cpp
    modulos/busca/vorsa_palavras_test.cpp
    modulos/busca/mapa/mapa_test.cpp modulos/busca/mapa/municipios_test.cpp
    modulos/busca/mapa/pagina_test.cpp modulos/busca/mapa/rota_test.cpp
    modulos/i2/anx_base_test.cpp modulos/i2/anx_familia_test.cpp modulos/i2/anx_leitura_test.cpp
    modulos/i2/anx_tabelas_test.cpp modulos/i2/vorsa_i2_test.cpp
    ooxml/planilha_test.cpp
    sqlite_cnpj/base_local_test.cpp sqlite_cnpj/camadas_test.cpp sqlite_cnpj/caminhos_test.cpp
    sqlite_cnpj/consulta_test.cpp sqlite_cnpj/dados_test.cpp sqlite_cnpj/documento_test.cpp
    sqlite_cnpj/entrada_test.cpp sqlite_cnpj/espaco_test.cpp sqlite_cnpj/exporta_test.cpp
    sqlite_cnpj/inicio_test.cpp sqlite_cnpj/links_test.cpp sqlite_cnpj/mapa_leitura_test.cpp
    sqlite_cnpj/util_cpf_cnpj_test.cpp
    web/arquivos_usuario_test.cpp web/dados_publicos_test.cpp web/pagina_consulta_test.cpp
    web/pagina_test.cpp web/rota_grafo_test.cpp web/rotas_dados_http_test.cpp
    web/rotas_dados_test.cpp web/rotas_exporta_test.cpp web/rotas_hostis_test.cpp)

# The stand-in action plug-in that the action route's tests load.
add_library(vorsa_acao_teste MODULE "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/acao/vorsa_acao_teste.cpp")
target_link_libraries(vorsa_acao_teste PRIVATE vorsa_warnings)
add_dependencies(vorsa_tests vorsa_acao_teste)
target_compile_definitions(vorsa_tests PRIVATE VORSA_ACAO_TESTE="$<TARGET_FILE:vorsa_acao_teste>")
# The program tests run the server and the chart reader.
add_dependencies(vorsa_tests vorsa anx)
# g++ 12 inlines this file's string concatenations differently with the
# precompiled header and then warns of an out-of-bounds copy that cannot
# happen (-Warray-bounds): it is compiled without it.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/vorsa/config/vorsa_config_test.cpp"
                            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
