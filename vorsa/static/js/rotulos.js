// The texts drawn on the graph's items.
import { texto } from './comum.js';
import { formataCnpj } from './cnpj.js';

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
  } else if (['EN_', 'TE_', 'EM_', 'CH_'].includes(prefixo)) {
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

export function semAcentos(s) {
  return texto(s).normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toUpperCase();
}
