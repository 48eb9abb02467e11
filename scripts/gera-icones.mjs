// Draws the icons of the server page (vorsa/static/imagem) from the SVG
// sources below, rendered by the system's chromium into 64 px PNG files and a
// favicon. Run from the repository root:  node scripts/gera-icones.mjs
import { chromium } from 'playwright-core';
import { mkdirSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const destino = 'vorsa/static/imagem';

// A person: head and shoulders.
const pessoa = (cor, extra = '') => `
  <circle cx="32" cy="20" r="12" fill="${cor}"/>
  <path d="M10 58c0-14 10-24 22-24s22 10 22 24z" fill="${cor}"/>${extra}`;

// A building with a grid of windows.
const predio = (cor, extra = '') => `
  <rect x="14" y="8" width="36" height="50" rx="3" fill="${cor}"/>
  ${[0, 1, 2, 3].map((l) => [0, 1, 2].map((c) =>
    `<rect x="${19 + c * 10}" y="${14 + l * 10}" width="6" height="6" rx="1" fill="#fff" opacity=".9"/>`).join('')).join('')}
  <rect x="27" y="46" width="10" height="12" fill="#fff" opacity=".95"/>${extra}`;

const icones = {
  'icone-grafo-masculino': pessoa('#1e6fd9'),
  'icone-grafo-feminino': `
    <path d="M32 6c-9 0-15 7-15 16 0 6 1 12-3 16h36c-4-4-3-10-3-16 0-9-6-16-15-16z" fill="#a3124a"/>
    <circle cx="32" cy="22" r="10" fill="#e0457b"/>
    <path d="M10 58c0-13 10-22 22-22s22 9 22 22z" fill="#e0457b"/>`,
  'icone-grafo-desconhecido': pessoa('#7b8794', `
    <text x="32" y="27" font-family="Arial, sans-serif" font-weight="700" font-size="17" fill="#fff" text-anchor="middle">?</text>`),
  'icone-grafo-empresa': predio('#34597e'),
  'icone-grafo-empresa-publica': `
    <path d="M6 22 32 6l26 16z" fill="#1b7a4b"/>
    <rect x="8" y="22" width="48" height="5" fill="#1b7a4b"/>
    ${[0, 1, 2, 3, 4].map((i) => `<rect x="${11 + i * 9.5}" y="29" width="5" height="21" fill="#2e9e66"/>`).join('')}
    <rect x="6" y="51" width="52" height="7" rx="1" fill="#1b7a4b"/>`,
  'icone-grafo-empresa-individual': `
    <rect x="10" y="26" width="44" height="32" rx="2" fill="#d9822b"/>
    <path d="M6 14h52l-4 14H10z" fill="#f0a04b"/>
    <path d="M10 14h8l-2 14h-6zM26 14h8v14h-8zM42 14h8l2 14h-8z" fill="#fff" opacity=".55"/>
    <rect x="16" y="34" width="14" height="12" fill="#fff" opacity=".9"/>
    <rect x="36" y="36" width="12" height="22" fill="#fff" opacity=".95"/>`,
  'icone-grafo-empresa-fundacao': predio('#6b3fa0', `
    <circle cx="48" cy="48" r="13" fill="#fff"/>
    <path d="M48 57s-9-5.5-9-11a4.8 4.8 0 0 1 9-2.3 4.8 4.8 0 0 1 9 2.3c0 5.5-9 11-9 11z" fill="#d6336c"/>`),
  'icone-grafo-empresa-estrangeira': predio('#7a5230', `
    <circle cx="47" cy="47" r="13" fill="#fff"/>
    <circle cx="47" cy="47" r="10.5" fill="none" stroke="#1c7ed6" stroke-width="2.2"/>
    <ellipse cx="47" cy="47" rx="4.5" ry="10.5" fill="none" stroke="#1c7ed6" stroke-width="2"/>
    <path d="M36.5 47h21M38.5 41.5h17M38.5 52.5h17" stroke="#1c7ed6" stroke-width="1.8"/>`),
  'icone-grafo-endereco': `
    <path d="M32 4c-11 0-20 9-20 20 0 15 20 36 20 36s20-21 20-36C52 13 43 4 32 4z" fill="#d62828"/>
    <circle cx="32" cy="24" r="8" fill="#fff"/>`,
  'icone-grafo-telefone': `
    <circle cx="32" cy="32" r="28" fill="#2b9348"/>
    <path d="M22 15c2-1 4 0 5 2l3 7c1 2 0 4-1 5l-3 2c2 5 6 9 11 11l2-3c1-1 3-2 5-1l7 3c2 1 3 3 2 5l-2 5c-1 2-3 3-5 3-17-1-30-14-31-31 0-2 1-4 3-5z" fill="#fff"/>`,
  'icone-grafo-email': `
    <rect x="6" y="14" width="52" height="36" rx="4" fill="#f2a900"/>
    <path d="M8 17l24 18 24-18" fill="none" stroke="#fff" stroke-width="4" stroke-linejoin="round"/>`,
  'icone-grafo-id': `
    <path d="M8 14h32l16 18-16 18H8z" fill="#607080"/>
    <circle cx="40" cy="32" r="4" fill="#fff"/>
    <rect x="14" y="24" width="18" height="4" rx="2" fill="#fff"/><rect x="14" y="33" width="12" height="4" rx="2" fill="#fff"/>`,
  'icone-grafo-ug': `
    <rect x="6" y="10" width="52" height="44" rx="8" fill="#5c6f2b"/>
    <text x="32" y="41" font-family="Arial, sans-serif" font-weight="700" font-size="24" fill="#fff" text-anchor="middle">UG</text>`,
  'icone-grafo-arquivo': `
    <path d="M14 4h24l14 14v42H14z" fill="#4a6fa5"/>
    <path d="M38 4v14h14z" fill="#a9c1e0"/>
    <rect x="20" y="28" width="24" height="3.5" rx="1.5" fill="#fff"/><rect x="20" y="36" width="24" height="3.5" rx="1.5" fill="#fff"/>
    <rect x="20" y="44" width="16" height="3.5" rx="1.5" fill="#fff"/>`,
  search: `
    <circle cx="26" cy="26" r="16" fill="#e3f0ff" stroke="#1565c0" stroke-width="6"/>
    <path d="M38 38l18 18" stroke="#1565c0" stroke-width="8" stroke-linecap="round"/>`,
  key: `
    <circle cx="20" cy="32" r="13" fill="none" stroke="#c99700" stroke-width="7"/>
    <path d="M32 32h26M48 32v10M56 32v8" stroke="#c99700" stroke-width="7" stroke-linecap="round"/>`,
  google: `
    <path d="M4 14l16-6 24 6 16-6v42l-16 6-24-6-16 6z" fill="#e8f5e9" stroke="#2e7d32" stroke-width="3" stroke-linejoin="round"/>
    <path d="M20 8v42M44 14v42" stroke="#2e7d32" stroke-width="2.5"/>
    <path d="M4 34c10-4 18 6 28 0s18-8 28-2" fill="none" stroke="#4285f4" stroke-width="3"/>
    <path d="M38 6c-6 0-10 4.5-10 10 0 8 10 18 10 18s10-10 10-18c0-5.5-4-10-10-10z" fill="#d62828"/>
    <circle cx="38" cy="16" r="4" fill="#fff"/>`,
  link: `
    <g fill="none" stroke="#455a64" stroke-width="7" stroke-linecap="round">
      <path d="M28 36l8-8"/>
      <path d="M24 30l-6 6a8.5 8.5 0 0 0 12 12l6-6"/>
      <path d="M40 34l6-6a8.5 8.5 0 0 0-12-12l-6 6"/></g>`,
  'drivers-license-o': `
    <rect x="5" y="12" width="54" height="40" rx="5" fill="#fff" stroke="#37474f" stroke-width="4"/>
    <circle cx="21" cy="29" r="6" fill="#37474f"/>
    <path d="M11 44c0-6 4.5-9 10-9s10 3 10 9z" fill="#37474f"/>
    <rect x="35" y="24" width="18" height="4" rx="2" fill="#37474f"/><rect x="35" y="32" width="18" height="4" rx="2" fill="#37474f"/>
    <rect x="35" y="40" width="12" height="4" rx="2" fill="#37474f"/>`,
  'hand-o-left': `
    <path d="M6 27c0-3 2-5 5-5h20l-4-6c-2-3 2-7 5-4l9 9h11c3 0 5 2 5 5v18c0 3-2 5-5 5H36c-3 0-5-2-5-5v-1h-3c-3 0-5-2-5-5v-1c-2 0-4-2-4-4v-2h-8c-3 0-5-2-5-4z"
      fill="#fff" stroke="#37474f" stroke-width="3.5" stroke-linejoin="round"/>
    <path d="M31 43v-8M23 37v-6" stroke="#37474f" stroke-width="3" stroke-linecap="round"/>`,
  expandir: `
    <circle cx="32" cy="32" r="9" fill="#ff9800"/>
    ${[0, 60, 120, 180, 240, 300].map((a) => {
      const r = (a * Math.PI) / 180;
      const x = 32 + 22 * Math.cos(r);
      const y = 32 + 22 * Math.sin(r);
      return `<line x1="32" y1="32" x2="${x}" y2="${y}" stroke="#cfd8dc" stroke-width="3"/><circle cx="${x}" cy="${y}" r="6" fill="#90caf9"/>`;
    }).join('')}
    <circle cx="32" cy="32" r="9" fill="#ff9800"/>`,
  caminhos: `
    <path d="M12 48C22 48 20 16 32 16s10 32 20 32" fill="none" stroke="#90caf9" stroke-width="4"/>
    <circle cx="12" cy="48" r="8" fill="#ff9800"/><circle cx="32" cy="16" r="6" fill="#cfd8dc"/>
    <circle cx="52" cy="48" r="8" fill="#ff9800"/>`,
  arquivo: `
    <path d="M4 16c0-3 2-5 5-5h15l6 6h25c3 0 5 2 5 5v27c0 3-2 5-5 5H9c-3 0-5-2-5-5z" fill="#ffca28"/>
    <path d="M4 24h56v25c0 3-2 5-5 5H9c-3 0-5-2-5-5z" fill="#ffb300"/>`,
};

// The product mark: three linked nodes on a dark rounded square.
const marca = `
  <rect x="2" y="2" width="60" height="60" rx="14" fill="#17324d"/>
  <path d="M20 44L32 18l14 26z" fill="none" stroke="#9fc4ea" stroke-width="4" stroke-linejoin="round"/>
  <circle cx="32" cy="18" r="8" fill="#ff9800"/><circle cx="20" cy="44" r="8" fill="#4fc3f7"/>
  <circle cx="46" cy="44" r="8" fill="#4fc3f7"/>`;

function html(svg, tamanho) {
  return `<!DOCTYPE html><html><body style="margin:0;background:transparent">
    <svg xmlns="http://www.w3.org/2000/svg" width="${tamanho}" height="${tamanho}" viewBox="0 0 64 64">${svg}</svg>
    </body></html>`;
}

// An .ico file holding PNG images (supported by every current browser).
function ico(pngs) {
  const cabecalho = Buffer.alloc(6 + 16 * pngs.length);
  cabecalho.writeUInt16LE(0, 0);
  cabecalho.writeUInt16LE(1, 2);
  cabecalho.writeUInt16LE(pngs.length, 4);
  let deslocamento = cabecalho.length;
  pngs.forEach(({ tamanho, dados }, i) => {
    const e = 6 + 16 * i;
    cabecalho.writeUInt8(tamanho >= 256 ? 0 : tamanho, e);
    cabecalho.writeUInt8(tamanho >= 256 ? 0 : tamanho, e + 1);
    cabecalho.writeUInt16LE(1, e + 4);
    cabecalho.writeUInt16LE(32, e + 6);
    cabecalho.writeUInt32LE(dados.length, e + 8);
    cabecalho.writeUInt32LE(deslocamento, e + 12);
    deslocamento += dados.length;
  });
  return Buffer.concat([cabecalho, ...pngs.map((p) => p.dados)]);
}

const perfil = mkdtempSync(join(tmpdir(), 'vorsa-icones-'));
const navegador = await chromium.launchPersistentContext(perfil, {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  deviceScaleFactor: 1,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const pagina = navegador.pages()[0] || await navegador.newPage();
  async function desenha(svg, tamanho) {
    await pagina.setViewportSize({ width: tamanho, height: tamanho });
    await pagina.setContent(html(svg, tamanho));
    return pagina.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: tamanho, height: tamanho } });
  }
  mkdirSync(destino, { recursive: true });
  for (const [nome, svg] of Object.entries(icones)) {
    writeFileSync(join(destino, nome + '.png'), await desenha(svg, 64));
  }
  const pngs = [];
  for (const tamanho of [16, 32, 48]) {
    pngs.push({ tamanho, dados: await desenha(marca, tamanho) });
  }
  writeFileSync(join(destino, 'favicon.ico'), ico(pngs));
  console.log(`${Object.keys(icones).length} ícones e favicon.ico em ${destino}`);
} finally {
  await navegador.close();
  rmSync(perfil, { recursive: true, force: true });
}
