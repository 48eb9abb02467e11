-- The local database, the file that vorsa.ini's [BASE] base_local names:
-- the nodes and links that the local user saved from graphs. Rows are only
-- appended (a node or link saved twice is stored twice): no keys, no
-- indexes. The server creates each table, every column text, at the first
-- save that finds it missing, so this text runs on a file that already has
-- them too.
CREATE TABLE IF NOT EXISTS dadosjson (id TEXT, json TEXT, comentario TEXT);
CREATE TABLE IF NOT EXISTS links (id1 TEXT, id2 TEXT, descricao TEXT, valor TEXT, comentario TEXT);
