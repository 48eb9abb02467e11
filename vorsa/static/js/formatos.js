// Numbers as Brazilians write them, in the texts the page itself writes:
// phones "(11) 3214-5678", money "R$ 1.000,50".

// A number of 8 or 9 digits as NNNN-NNNN or NNNNN-NNNN; any other text
// unchanged.
function formataNumeroTelefone(numero) {
  const n = String(numero).trim();
  return /^\d{8,9}$/.test(n) ? n.slice(0, -4) + '-' + n.slice(-4) : n;
}

// A phone: "(DD) " and the number when there is an area code.
export function formataTelefone(ddd, numero) {
  const d = String(ddd === null || ddd === undefined ? '' : ddd).trim();
  const n = formataNumeroTelefone(numero);
  return d === '' ? n : '(' + d + ') ' + n;
}

// The key of a phone item (TE_): the area code, a blank and the number, or
// a number alone; written as every phone of the page.
export function telefoneDoId(chave) {
  const m = /^(\d{2,3}) (\S+)$/.exec(String(chave).trim());
  return m ? formataTelefone(m[1], m[2]) : formataNumeroTelefone(chave);
}

// Money that the server wrote as Brazilians do ("1.000,50"): with "R$ ";
// a text that is not such an amount (masked in the demonstration) as it is.
export function formataDinheiro(valor) {
  const t = String(valor === null || valor === undefined ? '' : valor).trim();
  return /^-?\d{1,3}(\.\d{3})*,\d{2}$/.test(t) ? 'R$ ' + t : t;
}
