// Path search: one breadth-first search from every start id at once over the
// links that the expansion left in the workspace, the meeting points of every
// two searches, and the walk back along every shortest path.
#include <chrono>

#include "sqlite_cnpj/interno.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

// The condition on the groups of two search rows t1 and t2 of a meeting.
std::string condicaoCriterio(const std::string& criterio) {
  if (criterio == "caminhos") {
    // A condition that is true for every row, so groups play no part.
    return "1";
  }
  if (criterio == "intra") {
    return "t1.grupo = t2.grupo";
  }
  if (criterio == "extra") {
    return "t1.grupo <> t2.grupo";
  }
  throw ErroMotor("critério de caminhos não previsto.");
}

void buscaCaminhos(sqlite::Db& con, const std::string& prefixo, int64_t camada,
                   const std::string& criterio) {
  // Comes first so that an unknown criterion throws before any table is dropped or created.
  const std::string condicao = condicaoCriterio(criterio);
  auto t = [&](std::string_view nome) { return nomeTabela(prefixo, nome); };
  const std::string ids = t("ids");
  const std::string lig = t("lig");
  const std::string ligacao = t("ligacao");
  const std::string cruzados = t("ids_cruzados");
  const std::string menor = t("menor_camada");
  const std::string passos = t("ids_cruzados_caminhos_passos");
  const std::string final = t("caminhos_final");
  const std::string odg = t("origem_destino_grupo");
  // The extra hops may add links one step beyond the last layer, so the searches go one step
  // further: camada 2 allows 3 steps from each origin.
  const int64_t passosBusca = camada + 1;

  // 1-3: the origins, their own rows, indexes on the links.
  con.exec("DROP TABLE IF EXISTS " + ids);
  // Rebuilt from ids_inicial because the expansion leaves ids with the identifier alone. From here
  // on a row means "this item was reached from this origin at this step", so one item may have a
  // row for each origin.
  con.exec("CREATE TABLE " + ids +
           " AS SELECT DISTINCT identificador, grupo, id_origem, camada FROM " + t("ids_inicial"));
  con.exec("CREATE INDEX " + t("ids_item_origem") + " ON " + ids + " (identificador, id_origem)");
  con.exec("CREATE INDEX " + t("ids_camada") + " ON " + ids + " (camada)");
  con.exec("DROP TABLE IF EXISTS " + lig);
  con.exec("CREATE TABLE " + lig + " (id1, id2, descricao, grupo, id_origem, sentido, camada)");
  // Each origin gets a row at step 0 so that another search can meet it at the origin itself. With
  // a direct link A-B, the search from A reaches B at step 1 and meets B's own row, giving length
  // 1 + 0.
  con.exec("INSERT INTO " + lig +
           " SELECT identificador, identificador, '', grupo, id_origem, 0, 0 FROM " + ids);
  con.exec("CREATE INDEX IF NOT EXISTS " + t("ligacao_id1") + " ON " + ligacao + " (id1)");
  con.exec("CREATE INDEX IF NOT EXISTS " + t("ligacao_id2") + " ON " + ligacao + " (id2)");
  con.exec("CREATE INDEX " + t("lig_camada") + " ON " + lig + " (camada)");

  // 4: the steps of every search.
  auto passo = con.prepare(
      "INSERT INTO " + lig +
      " SELECT L.id1, L.id2, L.descricao, r.grupo, r.id_origem, 1, ?1 FROM " + ids + " r JOIN " +
      ligacao +
      " L ON L.id1 = r.identificador WHERE r.camada = ?1 - 1 AND NOT EXISTS (SELECT 1 FROM " + ids +
      " x WHERE x.identificador = L.id2 AND x.id_origem = r.id_origem)"
      " UNION SELECT L.id2, L.id1, L.descricao, r.grupo, r.id_origem, -1, ?1 FROM " +
      ids + " r JOIN " + ligacao +
      " L ON L.id2 = r.identificador WHERE r.camada = ?1 - 1 AND NOT EXISTS (SELECT 1 FROM " + ids +
      " x WHERE x.identificador = L.id1 AND x.id_origem = r.id_origem)");
  auto alcancados = con.prepare(
      "INSERT INTO " + ids + " SELECT DISTINCT g.id2, g.grupo, g.id_origem, g.camada FROM " + lig +
      " g WHERE g.camada = ?1 AND NOT EXISTS (SELECT 1 FROM " + ids +
      " x WHERE x.identificador = g.id2 AND x.id_origem = g.id_origem AND x.grupo = g.grupo)");
  for (int64_t s = 1; s <= passosBusca; ++s) {
    passo.bind(1, s);
    passo.run();
    passo.reset();
    if (con.mudancas() == 0) {
      break;  // no search moved: later steps find nothing either
    }
    alcancados.bind(1, s);
    alcancados.run();
    alcancados.reset();
  }

  // 6: one row per step kept with its smallest step.
  con.exec(
      "CREATE TABLE " + t("lig_min") +
      " AS SELECT id1, id2, descricao, grupo, id_origem, sentido, min(camada) AS camada FROM " +
      lig + " GROUP BY id1, id2, descricao, grupo, id_origem, sentido");
  con.exec("DROP TABLE " + lig);
  con.exec("ALTER TABLE " + t("lig_min") + " RENAME TO " + lig);
  // Dropping the old lig also dropped its index; this one serves the meeting join and the walk
  // back, which look rows up by id2 and origin.
  con.exec("CREATE INDEX " + t("lig_item") + " ON " + lig + " (id2, id_origem)");

  // 7: meeting points, from both ends.
  const std::string encontro = " FROM " + lig + " t1 JOIN " + lig +
                               " t2 ON t1.id2 = t2.id2 AND t1.id_origem < t2.id_origem"
                               " AND t1.id1 <> t2.id1 WHERE " +
                               condicao;
  con.exec("DROP TABLE IF EXISTS " + cruzados);
  // The second half mirrors each meeting with origin and destination swapped. The walk back goes
  // towards id_origem only, so the two rows together cover both halves of the path.
  con.exec("CREATE TABLE " + cruzados +
           " AS SELECT t1.id2 AS id2, t1.camada AS camada, t1.id_origem AS id_origem,"
           " t2.id_origem AS id_destino, t1.grupo AS grupo_origem, t2.grupo AS grupo_destino,"
           " t1.camada + t2.camada AS camada_caminho" +
           encontro +
           " UNION SELECT t2.id2, t2.camada, t2.id_origem, t1.id_origem, t2.grupo, t1.grupo,"
           " t1.camada + t2.camada" +
           encontro);

  // 8: only the meeting points of the shortest length of each ordered pair.
  con.exec("DROP TABLE IF EXISTS " + menor);
  con.exec("CREATE TABLE " + menor +
           " AS SELECT id_origem, id_destino, min(camada_caminho) AS camada_caminho FROM " +
           cruzados + " GROUP BY id_origem, id_destino");
  con.exec("DELETE FROM " + cruzados + " WHERE camada_caminho > (SELECT m.camada_caminho FROM " +
           menor + " m WHERE m.id_origem = " + cruzados +
           ".id_origem AND m.id_destino = " + cruzados + ".id_destino)");

  // 9-10: walk back from every meeting point towards its origin.
  con.exec("DROP TABLE IF EXISTS " + passos);
  // Starts with the links that entered each meeting point at its recorded step. A meeting at step
  // 0 yields just the origin's own row, with sentido 0.
  con.exec("CREATE TABLE " + passos +
           " AS SELECT DISTINCT g.id1 AS id1, c.id2 AS id2, g.descricao AS descricao,"
           " c.camada AS camada, g.sentido AS sentido, c.id_origem AS id_origem,"
           " c.id_destino AS id_destino, c.grupo_origem AS grupo_origem,"
           " c.grupo_destino AS grupo_destino, c.camada_caminho AS camada_caminho FROM " +
           cruzados + " c JOIN " + lig +
           " g ON g.id2 = c.id2 AND g.id_origem = c.id_origem AND g.grupo = c.grupo_origem"
           " AND g.camada = c.camada");
  auto volta = con.prepare(
      "INSERT INTO " + passos +
      " SELECT g.id1, g.id2, g.descricao, g.camada, g.sentido, p.id_origem, p.id_destino,"
      " p.grupo_origem, p.grupo_destino, p.camada_caminho FROM " +
      passos + " p JOIN " + lig +
      " g ON g.id2 = p.id1 AND g.id_origem = p.id_origem AND g.grupo = p.grupo_origem"
      " AND g.camada = p.camada - 1 WHERE p.camada = ?1 EXCEPT SELECT * FROM " +
      passos);
  // Steps run downwards because each pass adds the rows that the next one reads. For A-X-B met at
  // B on step 2, the table starts with X-B, pass 2 adds A-X and pass 1 adds A's own row. EXCEPT
  // keeps a stretch shared by several paths of one pair from being added twice.
  for (int64_t s = passosBusca; s >= 1; --s) {
    volta.bind(1, s);
    volta.run();
    volta.reset();
  }

  // 11-12: every link in its own direction; the pairs joined.
  con.exec("DROP TABLE IF EXISTS " + final);
  // Links walked in reverse get their ends swapped back to the stored direction. The origins' own
  // rows have sentido 0, match neither half and drop out.
  con.exec("CREATE TABLE " + final +
           " AS SELECT id1, id2, descricao, camada, id_origem, id_destino, grupo_origem,"
           " grupo_destino, camada_caminho FROM " +
           passos +
           " WHERE sentido = 1 UNION SELECT id2, id1, descricao, camada, id_origem, id_destino,"
           " grupo_origem, grupo_destino, camada_caminho FROM " +
           passos + " WHERE sentido = -1 ORDER BY camada");
  con.exec("DROP TABLE IF EXISTS " + odg);
  con.exec("CREATE TABLE " + odg +
           " AS SELECT DISTINCT id_origem, id_destino, grupo_origem, grupo_destino,"
           " camada_caminho FROM " +
           final);
  // From here ligacao holds just the path links, with extra columns for step, origin, destination,
  // groups and length, so a three-column insert no longer fits. It is empty when no origins were
  // joined.
  con.exec("DROP TABLE " + ligacao);
  con.exec("CREATE TABLE " + ligacao + " AS SELECT DISTINCT * FROM " + final);
}

}  // namespace

void camadasVorsa_caminhos(sqlite::Db& con, const std::string& prefixo, int64_t camada,
                           const std::string& criterio) {
  auto inicio = std::chrono::steady_clock::now();
  buscaCaminhos(con, prefixo, camada, criterio);
  interno::imprimeTempo("camadasVorsa_caminhos", inicio);
}

}  // namespace vorsa_sqlite_cnpj
