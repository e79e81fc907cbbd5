// The printed quote in the real program on a temporary data folder: the
// quote settings with a header, a footer and a logo picked in the program's
// own dialog (a stand-in answers the desktop's file chooser), a labour rate,
// a project of the example catalogue long enough for two pages with its
// drawings, components, a free line, a variant and a discount, issued and
// exported to PDF in the three languages; the PDFs are read back with
// poppler's tools and their pages rendered to PNG in build/screenshots/.
import { chmodSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { DevisPrintData } from '../src/client/quotes';
import { programForEachTest } from './program';
import type { Page } from 'playwright-core';
import { A4, holds, loose, pageCount, pdfText, renderPages, run } from './pdf';
import { openScreen } from './screen';

const desk = mkdtempSync(join(tmpdir(), 'tobrek-desk-'));
writeFileSync(join(desk, 'file-dialog'), '#!/bin/sh\nanswer=$(cat "$(dirname "$0")/answer" 2>/dev/null)\n[ -n "$answer" ] || exit 1\nprintf "%s\\n" "$answer"\n');
chmodSync(join(desk, 'file-dialog'), 0o755);

const program = programForEachTest({ env: { DISPLAY: ':tobrek-test', TOBREK_FILE_DIALOG: join(desk, 'file-dialog') } });

type Internals = { __TOBREK_INTERNALS__: { invoke: (c: string, a?: unknown) => Promise<unknown> } };

// A command through the page's own client; a refusal fails with its value.
const invoke = <T = unknown>(page: Page, command: string, args?: unknown) =>
  page.evaluate(
    ([c, a]) =>
      (window as unknown as Internals).__TOBREK_INTERNALS__.invoke(c as string, a).catch((e: unknown) => {
        throw new Error(`${c as string}: ${JSON.stringify(e)}`);
      }),
    [command, args] as const,
  ) as Promise<T>;

type ExportRow = { id: number; projectId: number; path: string; documents: string[]; language: string; planId: number };
type Changed = { changed: { id: number }[] };
type Item = { id: number };

// Texts of each language the document shows: its title, the column head
// that stands on every page, labels of the head and the totals, and the
// number of a page as poppler gives it back: an Arabic line comes in visual
// order or not, so there the two numbers are taken in either order.
type Words = { title: string; item: string; labels: string[]; page: (text: string, n: number, of: number) => boolean };
const latinPage = (text: string, n: number, of: number) => text.includes(`Page ${n} / ${of}`);
const WORDS: Record<string, Words> = {
  fr: {
    title: 'Devis',
    item: 'Désignation',
    labels: ['Total HT', 'Remise 5 %', 'Net HT', 'TVA 20 %', 'Total TTC', 'Variante', 'Composants', 'Vitrage non inclus'],
    page: latinPage,
  },
  en: {
    title: 'Quotation',
    item: 'Description',
    labels: ['Total excl. VAT', 'Discount 5%', 'Net excl. VAT', 'VAT 20%', 'Total incl. VAT', 'Variant', 'Components', 'Glass not included'],
    page: latinPage,
  },
  // Only labels whose letters poppler keeps in order.
  ar: {
    title: 'عرض سعر',
    item: 'التعيين',
    labels: ['الخصم', 'النسخة', 'المكونات', 'الكمية', 'المرجع'],
    page: (text, n, of) => [`صفحة${n}/${of}`, `${of}/${n}صفحة`, `صفحة${of}/${n}`].some((form) => loose(text).includes(form)),
  },
};

describe('the printed quote', () => {
  it('is exported as an A4 PDF in the three languages, on pages numbered "Page N / M" with their column heads', { timeout: 600_000 }, async () => {
    const page = await openScreen(program, '', 'fr');
    // A logo drawn by the browser, picked through the program's dialog.
    const logo = await page.evaluate(() => {
      const canvas = document.createElement('canvas');
      canvas.width = 240;
      canvas.height = 80;
      const g = canvas.getContext('2d')!;
      g.fillStyle = '#1d4e89';
      g.fillRect(0, 0, 240, 80);
      g.fillStyle = '#fff';
      g.font = 'bold 40px sans-serif';
      g.fillText('ATLAS', 52, 55);
      return canvas.toDataURL('image/png');
    });
    const logoFile = join(desk, 'logo.png');
    writeFileSync(logoFile, Buffer.from(logo.slice(logo.indexOf(',') + 1), 'base64'));
    writeFileSync(join(desk, 'answer'), logoFile);
    expect(await invoke<string>(page, 'ws_devis_logo_pick')).toBe(logo);

    await invoke(page, 'ws_devis_settings_set', {
      settings: {
        vatBp: 2000,
        method: { kind: 'coefficient', value: 15000 },
        prefix: 'D',
        header: 'Menuiserie Atlas\n\nZone industrielle, lot 12 – Casablanca\nTél. +212 522 11 22 33',
        footer: 'Merci de votre confiance – شكرا على ثقتكم\nRC 12345 · ICE 001122334455',
        showDrawing: true,
        showComponents: true,
      },
    });
    await invoke(page, 'ws_rate_save', {
      fields: { systemId: 'example_system', typologyId: 'fixed_window', labourBasis: 'unit', labour: '150', sellM2: null, sellUnit: null },
      lang: 'fr',
    });
    await invoke(page, 'ws_set_rounding', { settings: [{ outputKind: 'gasket_length', mode: 'ceil', increment: '1mm' }] });
    await invoke(page, 'ws_set_cutting_settings', { settings: { kerf: '3', startTrim: '10', endTrim: '0', minOffcut: '300' } });
    const customer = await invoke<{ id: number }>(page, 'ws_create_customer', {
      fields: { name: 'Atelier Nord', phone: '0600 11 22 33', address: '12 rue des Orangers\nRabat' },
    });
    const project = (await invoke<{ id: number }>(page, 'ws_create_project', { customer: customer.id, fields: { name: 'Villa Atlas', reference: 'R-7' } })).id;
    const edit = (op: unknown) => invoke<Changed>(page, 'ws_edit', { project, op });
    // Enough constructions, each window with its drawing, for a second page.
    const sizes = ['1200x1000', '900x1400', '600x600', '1500x1200', '800x1000', '1000x1000', '700x1200', '1400x900'];
    for (const size of sizes) {
      const id = (await edit({ InsertAfter: { after: null } })).changed[0].id;
      await edit({ UpdateFields: { id, fields: { typology_id: 'fixed_window', quantity: '2' } } });
      await edit({ SetSize: { id, text: size } });
    }
    // A door whose handing is not chosen yet, and a construction typed in by hand.
    const door = (await edit({ InsertAfter: { after: null } })).changed[0].id;
    await edit({ UpdateFields: { id: door, fields: { typology_id: 'door_1', quantity: '1' } } });
    await edit({ SetSize: { id: door, text: '900x2100' } });
    const profile = (await invoke<(Item & { kind: string })[]>(page, 'items_list', { filter: {}, lang: 'fr' })).find((i) => i.kind === 'profile')!;
    const manual = (await edit({ InsertManual: { after: null } })).changed[0].id;
    await edit({ UpdateFields: { id: manual, fields: { quantity: '1' } } });
    await edit({ AddLine: { construction: manual, after: null, kind: 'piece', fields: { item_id: String(profile.id), length: '994mm', quantity: '2' } } });
    await invoke(page, 'ws_cut_optimize', { project, useOffcuts: false });
    const items = await invoke<Item[]>(page, 'items_list', { filter: {}, lang: 'fr' });
    for (const item of items) await invoke(page, 'prices_set', { item: item.id, finish: null, amount: '12,50', lang: 'fr' });
    await invoke(page, 'ws_project_line_save', {
      project,
      id: null,
      fields: { label: 'Pose et réglage', quantity: '1,5', unit: 'h', unitPrice: '200', internal: false },
      lang: 'fr',
    });
    await invoke(page, 'ws_devis_options_set', { project, options: { variant: 'Alu gris', discountBp: 500, showDrawing: null, showComponents: null } });
    const quote = await invoke<{ id: number; number: string }>(page, 'ws_devis_issue', { project, lang: 'fr' });
    expect(quote.number).toMatch(/^D\d{4}-0001$/);

    for (const language of ['fr', 'ar', 'en'] as const) {
      const data = await invoke<DevisPrintData>(page, 'ws_devis_print_data', { id: quote.id, lang: language });
      const row = await invoke<ExportRow>(page, 'doc_export_devis', { id: quote.id, language });
      expect([row.documents, row.language, row.projectId, row.planId]).toEqual([['devis'], language, project, data.planId]);
      renderPages(row.path, `quote-${language}`);
      expect(run('pdfinfo', row.path)).toMatch(A4);
      const pages = pageCount(row.path);
      expect(pages, `pages in ${language}`).toBeGreaterThanOrEqual(2);
      const text = pdfText(row.path).replace(/\u00a0/g, " ");
      const words = WORDS[language];
      for (const part of [words.title, ...words.labels]) expect(holds(text, part), `${part} in ${language}`).toBe(true);
      const t = data.totals;
      for (const amount of [quote.number, t.totalHt.text, t.discount.text, t.netHt.text, t.vat.text, t.ttc.text, data.lines[0].unitPrice.text])
        expect(text, `${amount} in ${language}`).toContain(amount.replace(/\u00a0/g, ' '));
      expect(text).toContain('Atelier Nord');
      expect(text).toContain('+212 522 11 22 33');
      expect(text).toContain('EX-K1');
      // The manual construction by its name, the free line's quantity alone,
      // and no hint that only the screen can act on.
      const own = { fr: ['Ouvrage manuel', '1,5'], ar: ['1,5'], en: ['Manual construction', '1.5'] }[language];
      for (const part of own) expect(text, `${part} in ${language}`).toContain(part);
      expect(text).not.toMatch(/1[.,]5 h\b/);
      expect(text).not.toContain('(H)');
      // Every page: its number of the count, the column heads and the footer.
      for (let n = 1; n <= pages; n++) {
        const one = pdfText(row.path, n);
        expect(words.page(one, n, pages), `page ${n} of ${pages} in ${language}`).toBe(true);
        expect(holds(one, words.item), `column heads on page ${n} in ${language}`).toBe(true);
        expect(one).toContain('ICE 001122334455');
      }
    }
    await page.close();
  });
});
