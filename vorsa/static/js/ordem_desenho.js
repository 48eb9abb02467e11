// The order in which the renderer draws and hit-tests the elements. The
// renderer sorts every element again after each addition, removal, change
// of visibility or of z-index (a slice of a large answer shown, the item
// under the pointer raised above the others), comparing three style values
// of both elements per comparison: 20 to 60 ms for 20,000 elements, in the
// frame or the pointer move that follows. Here the elements are kept in
// groups by the sort's keys, each group in the order of addition (the
// sort's last key), and the groups are only changed where the renderer is
// told of a change: an addition goes to the end of its group, an element
// whose style changed moves to its new group if its keys changed. A
// removal (which moves the last element into the freed place of the
// renderer's list) makes the groups anew in the renderer's order, with the
// keys they knew (a removal a slice at a time redid them in every frame);
// so does a notice that does not account for the elements there are (an
// addition and a removal in one batch come as two notices, the addition
// first). Any other notice makes them anew from the style.
//
// The keys are the renderer's own: compound depth ("z-compound-depth";
// without compound items "auto" is depth 0), items above links unless
// "z-index-compare" is "manual", then "z-index"; ties in the order of
// addition. With compound items the renderer's own sort is used.
//
// The renderer's adapter (adaptador_cytoscape.js) puts these groups in
// place of the renderer's sort and tells them of its notices.

const MAIOR_INT = Number.MAX_SAFE_INTEGER;

function chaves(ele) {
  const v = ele.pstyle('z-compound-depth').value;
  const profundidade = v === 'bottom' ? -1 : v === 'top' ? MAIOR_INT : 0;
  const tipo = ele.pstyle('z-index-compare').value === 'auto' && ele.isNode() ? 1 : 0;
  return [profundidade, tipo, ele.pstyle('z-index').value];
}

const comparaChaves = (a, b) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2];

// The place in `lista` (ordered by the order of addition) where `ele` is
// or would go.
function lugar(lista, ele) {
  const i = ele.poolIndex();
  let a = 0;
  let b = lista.length;
  while (a < b) {
    const m = (a + b) >> 1;
    if (lista[m].poolIndex() < i) {
      a = m + 1;
    } else {
      b = m;
    }
  }
  return a;
}

// The elements by group. `eles` (all of them, in the order of addition)
// makes the groups anew; the keys of the elements that `anterior` (the
// groups before a removal) knows are taken from it instead of the style.
export class OrdemDesenho {
  constructor(eles, anterior = null) {
    this.grupos = new Map();
    this.deEle = new Map();
    this.total = eles.length;
    for (let i = 0; i < eles.length; i += 1) {
      const ele = eles[i];
      const conhecido = anterior && anterior.deEle.get(ele);
      const g = this.grupo(conhecido ? conhecido.chave : chaves(ele));
      g.lista.push(ele);
      this.deEle.set(ele, g);
    }
  }

  // Elements whose keys may have changed, to be read from the style when
  // the groups are made anew from these.
  esquece(eles) {
    eles.forEach((ele) => this.deEle.delete(ele));
  }

  grupo(chave) {
    const k = chave.join(' ');
    let g = this.grupos.get(k);
    if (!g) {
      g = { chave, lista: [] };
      this.grupos.set(k, g);
    }
    return g;
  }

  // Elements just added (the last of the renderer's list), of `total`
  // elements there are now. False when they do not make that total: the
  // groups must then be made anew.
  adiciona(eles, total) {
    const novos = eles.filter((ele) => !ele.removed() && !this.deEle.has(ele));
    if (this.total + novos.length !== total) {
      return false;
    }
    this.total = total;
    novos.forEach((ele) => {
      const g = this.grupo(chaves(ele));
      const l = g.lista;
      if (l.length === 0 || l[l.length - 1].poolIndex() < ele.poolIndex()) {
        l.push(ele);
      } else {
        l.splice(lugar(l, ele), 0, ele);
      }
      this.deEle.set(ele, g);
    });
    return true;
  }

  // Elements whose style changed, of `total` elements there are now; those
  // not yet known come with their addition. False as for `adiciona`.
  muda(eles, total) {
    if (this.total !== total) {
      return false;
    }
    eles.forEach((ele) => {
      const antes = this.deEle.get(ele);
      if (!antes || ele.removed()) {
        return;
      }
      const depois = this.grupo(chaves(ele));
      if (depois === antes) {
        return;
      }
      antes.lista.splice(lugar(antes.lista, ele), 1);
      depois.lista.splice(lugar(depois.lista, ele), 0, ele);
      this.deEle.set(ele, depois);
    });
    return true;
  }

  // Every element, in drawing order.
  todos() {
    const grupos = Array.from(this.grupos.values()).filter((g) => g.lista.length > 0);
    grupos.sort((a, b) => comparaChaves(a.chave, b.chave));
    return grupos.length === 1 ? grupos[0].lista.slice() : [].concat(...grupos.map((g) => g.lista));
  }
}
