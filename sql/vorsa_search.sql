-- vorsa_search.db, the search database that part 03 builds: company names,
-- trade names and every other node id of vorsa.db, found by MATCH.
CREATE VIRTUAL TABLE id_search USING fts5 (id, descricao);
