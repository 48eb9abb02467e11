-- vorsa.db, the link database that part 03 builds from cnpj.db: one row per
-- distinct link between companies ("PJ_"), persons ("PF_") and foreign
-- partner companies ("PE_"). descricao is the label (NULL when the
-- qualification has no description), comentario "socios" or
-- "estabelecimento". Only descricao has a declared type.
CREATE TABLE ligacao (id1, id2, descricao TEXT, comentario);

CREATE INDEX idx_ligacao_origem ON ligacao (id1);
CREATE INDEX idx_ligacao_destino ON ligacao (id2);
