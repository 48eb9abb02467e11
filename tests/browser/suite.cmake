# Browser tests: the main page in chromium (playwright-core) against the real
# server on 127.0.0.1 with small fixture databases. Without node, chromium or
# the npm packages each test fails and names what is missing.
find_program(VORSA_NODE node)
if(VORSA_NODE)
  add_executable(vorsa_bases_navegador "${CMAKE_CURRENT_SOURCE_DIR}/browser/gera_bases.cpp")
  target_link_libraries(vorsa_bases_navegador
    PRIVATE vorsa_apoio_testes vorsa_sqlite_cnpj comum esquemas_sql vorsa_warnings)
  # One test per file, so that they run side by side and each has its own
  # time limit. Each holds a server and a chromium, about two cores' worth
  # (PROCESSORS); COST is a rough relative length, so that on a fresh clone,
  # without CTest's cost data, the longest files start first instead of
  # last and the suite does not end waiting on them.
  set(_navegador_custos
    leiaute 400 pagina 300 interface 300 caminhada 300 busca 250 desfazer 250 mapa 200 celular 200
    dados_publicos 150
    usuario_local 150 carregamento 120 demo 120 inicio 120 arquivos 100)
  while(_navegador_custos)
    list(POP_FRONT _navegador_custos arquivo custo)
    add_test(NAME navegador.${arquivo}
             COMMAND "${VORSA_NODE}" "${CMAKE_CURRENT_SOURCE_DIR}/browser/roda.mjs" ${arquivo}.test.mjs)
    set_tests_properties(navegador.${arquivo} PROPERTIES
      TIMEOUT 900
      COST ${custo}
      PROCESSORS 2
      ENVIRONMENT "VORSA_BIN=$<TARGET_FILE:vorsa>;VORSA_GERA_BASES=$<TARGET_FILE:vorsa_bases_navegador>;VORSA_SOURCE_DIR=${CMAKE_SOURCE_DIR};VORSA_FOTOS=${CMAKE_BINARY_DIR}/fotos_navegador")
  endwhile()
else()
  # No node here: one test that says so, in place of the browser suite.
  add_test(NAME navegador
           COMMAND sh -c "echo 'node não encontrado no PATH (pacote nodejs): os testes do navegador não podem rodar'; exit 1")
endif()
