// CNPJ entries as the page recognises them. A CNPJ is 14 characters: the
// root (8) and the order (4), upper-case letters or digits, and two check
// digits, always digits, computed from the code of each character minus
// 48 ("0" is 0, "A" is 17) with the weights 5 to 2 and 9 to 2. A CNPJ of
// digits alone is the usual case.

const SEPARADORES = /[\s./-]/g;
const FORMA_CNPJ = /^[0-9A-Z]{12}[0-9]{2}$/;
const FORMATADO = /^[0-9A-Z]{2}\.[0-9A-Z]{3}\.[0-9A-Z]{3}\/[0-9A-Z]{4}-[0-9]{2}$/;

function digito(caracteres, pesos) {
  let soma = 0;
  for (let i = 0; i < pesos.length; i += 1) {
    soma += (caracteres.charCodeAt(i) - 48) * pesos[i];
  }
  const r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}

// The two check digits of the first 12 characters.
function digitosVerificadores(base) {
  const primeiro = digito(base, [5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2]);
  const segundo = digito(base + primeiro, [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2]);
  return String(primeiro) + String(segundo);
}

function cnpjValido(cnpj) {
  return FORMA_CNPJ.test(cnpj) && digitosVerificadores(cnpj.slice(0, 12)) === cnpj.slice(12);
}

// The CNPJ that an entry holds, as 14 characters, with `valido` telling
// whether its check digits are right; null when the entry is no CNPJ. An
// entry of 14 digits (punctuation and blanks aside) is a CNPJ whatever its
// check digits; one with letters only when written NN.NNN.NNN/NNNN-NN or
// when its check digits are right, so that a word is not taken for one.
export function cnpjDaEntrada(entrada) {
  const t = String(entrada).trim();
  const c = t.replace(SEPARADORES, '');
  if (!FORMA_CNPJ.test(c)) {
    return null;
  }
  const valido = cnpjValido(c);
  if (/^\d{14}$/.test(c) || valido || FORMATADO.test(t)) {
    return { cnpj: c, valido };
  }
  return null;
}

// A CNPJ written NN.NNN.NNN/NNNN-NN; any other text unchanged.
export function formataCnpj(d) {
  if (!FORMA_CNPJ.test(d)) {
    return d;
  }
  return d.slice(0, 2) + '.' + d.slice(2, 5) + '.' + d.slice(5, 8) + '/' + d.slice(8, 12) + '-' + d.slice(12);
}
