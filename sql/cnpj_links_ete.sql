-- cnpj_links_ete.db, the shared-contact database that part 04 builds: a link
-- from an establishment ("PJ_") to an address ("EN_"), telephone ("TE_") or
-- e-mail ("EM_") that two or more establishments share; descricao is "end",
-- "tel" or "email", valor the number of establishments that share it. The
-- columns carry no declared type.
CREATE TABLE link_ete (id1, id2, descricao, valor);

CREATE INDEX ix_link_ete_id1 ON link_ete (id1);
CREATE INDEX ix_link_ete_id2 ON link_ete (id2);
