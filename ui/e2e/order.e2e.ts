// The supplier order list in the real program on a temporary data folder: a
// project of the example catalogue optimised and released, its articles
// priced but one, one window glazed with a glass article and one without;
// the order printed to PDF in the three languages and read back with
// poppler's tools (pages rendered to PNG in build/screenshots/), and its CSV
// file written from the documents screen.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { A4, holds, pdfText, renderPages, run } from './pdf';
import { invoke, openScreen } from './screen';

const program = programForEachTest();

const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 60_000 });

type ExportRow = { id: number; path: string; documents: string[]; language: string; planId: number };
type Changed = { changed: { id: number }[] };
type Item = { id: number; code: string };

const EXPECTED: Record<string, string[]> = {
  fr: ['Commande fournisseur', 'Fournisseur: Verre Sud', 'Barres', 'Accessoires', 'Vitrages', 'Prix net', 'Total fournisseur', 'Total incomplet', 'Positions dont le vitrage', 'P2'],
  en: ['Supplier order', 'Supplier: Verre Sud', 'Bars', 'Accessories', 'Glass panes', 'Net price', 'Supplier total', 'Total incomplete', 'Positions whose glass', 'P2'],
  ar: ['طلبية المورد', 'المورد', 'القضبان', 'الإكسسوارات', 'الألواح الزجاجية', 'السعر الصافي', 'مجموع المورد', 'المجموع ناقص', 'مواضع زجاجها بلا مادة'],
};

describe('the supplier order list', () => {
  it('prints to A4 PDF in the three languages and is written as CSV from the documents screen', { timeout: 400_000 }, async () => {
    const page = await openScreen(program, '', 'fr');
    await invoke(page, 'ws_set_rounding', { settings: [{ outputKind: 'gasket_length', mode: 'ceil', increment: '1mm' }] });
    await invoke(page, 'ws_set_cutting_settings', { settings: { kerf: '3', startTrim: '10', endTrim: '0', minOffcut: '300' } });
    const glass = await invoke<number>(page, 'items_create', {
      input: { kind: 'glass', supplier: 'Verre Sud', code: 'VF-4', name: 'Float 4/16/4', priceUnit: 'm2', lang: 'fr' },
    });
    const customer = await invoke<{ id: number }>(page, 'ws_create_customer', { fields: { name: 'Atelier Nord' } });
    const project = (await invoke<{ id: number }>(page, 'ws_create_project', { customer: customer.id, fields: { name: 'Villa Atlas', reference: 'R-7' } })).id;
    const edit = (op: unknown) => invoke<Changed>(page, 'ws_edit', { project, op });
    for (const [i, size] of ['1200x1000', '900x1400'].entries()) {
      const id = (await edit({ InsertAfter: { after: null } })).changed[0].id;
      await edit({ UpdateFields: { id, fields: { typology_id: 'fixed_window', quantity: '2', ...(i === 0 ? { glass_item_id: String(glass) } : {}) } } });
      await edit({ SetSize: { id, text: size } });
    }
    await invoke(page, 'ws_cut_optimize', { project, useOffcuts: false });
    await invoke(page, 'ws_cut_release', { project });
    // Every article priced but the windows' corner key: its supplier's total
    // is incomplete.
    const items = await invoke<Item[]>(page, 'items_list', { filter: {}, lang: 'fr' });
    const unpriced = items.find((item) => item.code === 'EX-K1')!;
    for (const item of items) if (item.id !== unpriced.id) await invoke(page, 'prices_set', { item: item.id, finish: null, amount: '12,50', lang: 'fr' });

    for (const language of ['fr', 'ar', 'en']) {
      const row = await invoke<ExportRow>(page, 'doc_export_order', { project, language, withPrices: true });
      expect([row.documents, row.language]).toEqual([['order'], language]);
      expect(run('pdfinfo', row.path)).toMatch(A4);
      const text = pdfText(row.path);
      for (const part of EXPECTED[language]) expect(holds(text, part), `${part} in ${language}`).toBe(true);
      expect(text).toContain('Atelier Nord');
      expect(text).toContain('VF-4');
      expect(text).toContain(unpriced.code);
      expect(text).toContain('m²');
      renderPages(row.path, `order-${language}`);
    }
    // Without prices: neither the price column nor a total.
    const bare = await invoke<ExportRow>(page, 'doc_export_order', { project, language: 'fr', withPrices: false });
    const bareText = pdfText(bare.path);
    expect(bareText).toContain('Commande fournisseur');
    expect(bareText).not.toContain('Prix net');
    expect(bareText).not.toContain('Total fournisseur');
    await page.close();

    // The documents screen writes the order list among the CSV lists.
    const screen = await openScreen(program, `#/projects/${project}/documents`, 'fr');
    await screen.getByRole('radio', { name: 'CSV' }).click();
    const before = (await invoke<ExportRow[]>(screen, 'doc_list', { project })).length;
    await screen.getByRole('button', { name: 'Exporter en CSV' }).click();
    await until(async () => (await invoke<ExportRow[]>(screen, 'doc_list', { project })).length).toBe(before + 4);
    const order = (await invoke<ExportRow[]>(screen, 'doc_list', { project })).find((r) => r.documents.join() === 'order')!;
    expect(order.path.endsWith('.csv')).toBe(true);
    const csv = readFileSync(order.path, 'utf8');
    expect(csv.startsWith('\ufeffFournisseur;Catégorie;Code;Désignation;Couleur;Longueur (mm);Largeur (mm);Hauteur (mm);Besoin;Quantité;Unité;Surface (m²);Prix net (DH)\r\n')).toBe(true);
    expect(csv).toMatch(/\r\nVerre Sud;Vitrages;VF-4;Float 4\/16\/4;;;\d+(,\d+)?;\d+(,\d+)?;;2;vitrage;\d+(,\d+)?;\d+,\d\d\r\n/);
    await screen.close();
  });
});
