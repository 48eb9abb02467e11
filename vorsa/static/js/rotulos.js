// The texts drawn on the graph's items.
import { texto } from './comum.js';
import { formataCnpj } from './cnpj.js';
import { telefoneDoId } from './formatos.js';

export function rotuloDoNo(no) {
  const id = texto(no.id);
  const prefixo = id.slice(0, 3);
  const descricao = texto(no.descricao);
  let linhas;
  if (prefixo === 'PJ_') {
    linhas = [formataCnpj(id.slice(3)), descricao];
  } else if (prefixo === 'PF_') {
    linhas = [descricao || id.slice(15), id.slice(3, 14)];
  } else if (prefixo === 'PE_') {
    linhas = [id.slice(3), descricao];
  } else if (prefixo === 'TE_') {
    linhas = [telefoneDoId(id.slice(3))];
  } else if (['EN_', 'EM_', 'CH_'].includes(prefixo)) {
    linhas = [id.slice(3)];
  } else if (id.length > 3 && id[2] === '_') {
    linhas = [descricao || id.slice(3)];
  } else {
    linhas = [descricao || id];
  }
  if (no.nota) {
    linhas.push('[' + texto(no.nota) + ']');
  }
  if (no.situacao_fiscal) {
    linhas.push('(' + texto(no.situacao_fiscal) + ')');
  }
  return linhas.filter((l) => l !== '').join('\n');
}

// The label on one line, its lines apart by " · ": for a status, a tooltip,
// a list or a question that names the item.
export const rotuloEmLinha = (no) => rotuloDoNo(no).replace(/\n/g, ' · ');

export function semAcentos(s) {
  return texto(s).normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toUpperCase();
}

const NAO_LOCALIZADO = 'NÃO FOI LOCALIZADO NA BASE';

// The name of an item as one types it to look it up elsewhere: a company's
// or a person's name, the text of an address, phone, e-mail or keyword, a
// page's title.
export function nomeDoNo(no) {
  const id = texto(no.id);
  const prefixo = id.slice(0, 3);
  const descricao = texto(no.descricao).trim();
  if (prefixo === 'PJ_') {
    return descricao && descricao !== NAO_LOCALIZADO ? descricao : formataCnpj(id.slice(3));
  }
  if (prefixo === 'PF_') {
    return descricao || id.slice(15);
  }
  if (prefixo === 'TE_') {
    return telefoneDoId(id.slice(3));
  }
  if (['PE_', 'EN_', 'EM_', 'CH_'].includes(prefixo)) {
    return id.slice(3);
  }
  return descricao || (id.length > 3 && id[2] === '_' ? id.slice(3) : id);
}
