// The workshop documents in the real program on a temporary data folder: a
// project optimised and released, its pack on the documents screen, printed
// to PDF in the three languages and opened from the list of exported files;
// the PDFs read back with poppler's tools and rendered to PNG pages in
// build/screenshots/; concurrent exports each with their own content.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { A4, holds, pageCount, pdfText, renderPages, run } from './pdf';
import { invoke, openScreen, shot } from './screen';

// The desktop's opener, replaced: it notes the file it was asked to open.
const desktop = mkdtempSync(join(tmpdir(), 'tobrek-desktop-'));
const opened = join(desktop, 'opened.txt');
mkdirSync(join(desktop, 'bin'));
writeFileSync(join(desktop, 'bin', 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
chmodSync(join(desktop, 'bin', 'xdg-open'), 0o755);
const path = process.env.PATH;
process.env.PATH = `${join(desktop, 'bin')}:${path}`;
// The worker goes on to other files: they get the desktop's own opener.
afterAll(() => {
  process.env.PATH = path;
  rmSync(desktop, { recursive: true, force: true });
});

const program = programForEachTest();

const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 60_000 });
const wait = { timeout: 60_000 };
// A print may take its window's whole wait for the page and then the PDF's
// (150 s) on a loaded machine before the export is listed.
const exported = (page: Page, project: number) =>
  expect.poll(async () => (await invoke<ExportRow[]>(page, 'doc_list', { project })).length, { timeout: 180_000 });

type ExportRow = { id: number; path: string; documents: string[]; language: string; planId: number };
type Changed = { changed: { id: number }[] };


// A released plan of the example catalogue: windows of several sizes, the
// customer's and project's names as the user typed them.
async function releasedProject(page: Page, names: { customer: string; project: string; reference?: string }, sizes: string[]): Promise<number> {
  await invoke(page, 'ws_set_rounding', { settings: [{ outputKind: 'gasket_length', mode: 'ceil', increment: '1mm' }] });
  await invoke(page, 'ws_set_cutting_settings', { settings: { kerf: '3', startTrim: '10', endTrim: '0', minOffcut: '300' } });
  const customer = await invoke<{ id: number }>(page, 'ws_create_customer', { fields: { name: names.customer } });
  const project = await invoke<{ id: number }>(page, 'ws_create_project', {
    customer: customer.id,
    fields: { name: names.project, ...(names.reference ? { reference: names.reference } : {}) },
  });
  const edit = (op: unknown) => invoke<Changed>(page, 'ws_edit', { project: project.id, op });
  for (const size of sizes) {
    const id = (await edit({ InsertAfter: { after: null } })).changed[0].id;
    await edit({ UpdateFields: { id, fields: { typology_id: 'fixed_window', quantity: '2' } } });
    await edit({ SetSize: { id, text: size } });
  }
  await invoke(page, 'ws_cut_optimize', { project: project.id, useOffcuts: false });
  await invoke(page, 'ws_cut_release', { project: project.id });
  return project.id;
}

const ALL = ['cut_list', 'bars', 'glass', 'accessories', 'constructions'];
const TITLES: Record<string, Record<string, string>> = {
  fr: { cut_list: 'Liste de coupe', bars: 'Plans de barres', glass: 'Liste de verre', accessories: "Liste d'accessoires", constructions: 'Fiche de fabrication' },
  en: { cut_list: 'Cut list', bars: 'Bar diagrams', glass: 'Glass list', accessories: 'Accessory list', constructions: 'Construction sheet' },
  ar: { cut_list: 'قائمة القص', bars: 'مخططات القضبان', glass: 'قائمة الزجاج', accessories: 'قائمة الإكسسوارات', constructions: 'ورقة التصنيع' },
};

const PAGE_WORD: Record<string, string> = { fr: 'Page', en: 'Page', ar: 'صفحة' };
const ENGINE: Record<string, string> = { fr: 'Moteur', en: 'Engine', ar: 'المحرك' };
const POSITION: Record<string, string> = { fr: 'Position', en: 'Position', ar: 'الموضع' };
const LANGUAGE_NAMES: Record<string, string> = { fr: 'Français', ar: 'العربية', en: 'English' };

// Every face the PDF uses is embedded.
function fontsEmbedded(file: string): string[] {
  const rows = run('pdffonts', file).split('\n').slice(2).filter((l) => l.trim() !== '');
  expect(rows.length).toBeGreaterThan(0);
  return rows.filter((r) => r.split(/\s+/).at(-5) !== 'yes');
}


describe('the documents screen', () => {
  it('previews a released pack, prints it to PDF in the three languages and opens it from the list', { timeout: 900_000 }, async () => {
    const setup = await openScreen(program, '', 'fr');
    // Eighteen sizes: the cut list runs over two pages.
    const sizes = Array.from({ length: 18 }, (_, i) => `${700 + 37 * i}x${900 + 23 * i}`);
    const project = await releasedProject(setup, { customer: 'Atelier Nord', project: 'Villa Atlas', reference: 'R-7' }, sizes);
    await setup.close();
    const page = await openScreen(program, `#/projects/${project}/documents`, 'fr');
    const preview = page.locator('.documents-paper [data-testid="pack-document"]');
    await preview.waitFor(wait);
    expect(await preview.getAttribute('lang')).toBe('fr');
    await until(() => preview.locator('table.pack-doc').count()).toBe(5);
    await shot(page, 'documents-fr');

    // Every toast's text, kept once shown: a loaded machine may read the
    // list after a toast has closed.
    await page.evaluate(() => {
      const seen = ((window as unknown as { __toasts: string[] }).__toasts = [] as string[]);
      new MutationObserver(() => {
        for (const el of document.querySelectorAll('[role="status"]')) if (!seen.includes(el.textContent ?? '')) seen.push(el.textContent ?? '');
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    const toasts = () => page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts.join('\n'));
    const pages: Record<string, number> = {};
    for (const language of ['fr', 'ar', 'en']) {
      await page.getByRole('radio', { name: LANGUAGE_NAMES[language] }).click();
      await until(() => preview.getAttribute('lang')).toBe(language);
      const before = (await invoke<ExportRow[]>(page, 'doc_list', { project })).length;
      await page.getByRole('button', { name: 'Exporter en PDF' }).click();
      await exported(page, project).toBe(before + 1);
      const [row] = await invoke<ExportRow[]>(page, 'doc_list', { project });
      expect([row.language, row.documents]).toEqual([language, ALL]);
      await until(toasts).toContain(`PDF enregistré : \u2066${basename(row.path)}\u2069`);

      const info = run('pdfinfo', row.path);
      expect(info).toMatch(A4);
      pages[language] = pageCount(row.path);
      expect(fontsEmbedded(row.path)).toEqual([]);
      const text = pdfText(row.path);
      for (const title of Object.values(TITLES[language])) expect(holds(text, title), title).toBe(true);
      expect(text).toContain('Atelier Nord');
      // Read right to left in Arabic: the page number, then the count.
      expect(text).toContain(language === 'ar' ? `${pages.ar} / 1` : `1 / ${pages[language]}`);
      expect(holds(text, PAGE_WORD[language])).toBe(true);
      // Every page carries its document's head and foot; the cut list's
      // second page its table's head again.
      for (let n = 1; n <= pages[language]; n++) {
        const own = pdfText(row.path, n);
        expect(Object.values(TITLES[language]).some((title) => holds(own, title)), `page ${n}`).toBe(true);
        expect(holds(own, ENGINE[language]), `page ${n}`).toBe(true);
      }
      const second = pdfText(row.path, 2);
      expect(holds(second, TITLES[language].cut_list) && holds(second, POSITION[language])).toBe(true);
      renderPages(row.path, `pack-${language}`);
    }
    // The same pack again gives the same pages.
    await page.getByRole('radio', { name: 'Français' }).click();
    await until(() => preview.getAttribute('lang')).toBe('fr');
    const count = (await invoke<ExportRow[]>(page, 'doc_list', { project })).length;
    await page.getByRole('button', { name: 'Exporter en PDF' }).click();
    await exported(page, project).toBe(count + 1);
    const [again] = await invoke<ExportRow[]>(page, 'doc_list', { project });
    expect(pageCount(again.path)).toBe(pages.fr);

    // Opened from the list: the desktop's opener gets the file.
    const first = page.locator('.export-row').first();
    await first.getByRole('button', { name: 'Ouvrir' }).click();
    await until(() => (existsSync(opened) ? readFileSync(opened, 'utf8') : '')).toBe(again.path + '\n');
    await page.close();

    const arabic = await openScreen(program, `#/projects/${project}/documents`, 'ar');
    await arabic.locator('.documents-paper [data-testid="pack-document"][lang="ar"]').waitFor(wait);
    await until(() => arabic.locator('.export-row').count()).toBe(4);
    await shot(arabic, 'documents-ar');
    await arabic.close();

    const all = await openScreen(program, '#/documents', 'fr');
    await until(() => all.locator('.export-row').count()).toBe(4);
    await shot(all, 'documents-all-fr');
    await all.close();
  });
});

describe('printing at the same time', () => {
  it('prints two and then eight exports asked at once, each with its own content', { timeout: 400_000 }, async () => {
    const page = await openScreen(program, '', 'en');
    // Names that would be script if they were ever taken as script source.
    const names = { customer: 'Nord "</script><script>window.__x=1</script>', project: "Villa\"};window.__x=1;({\"a\":'" };
    const project = await releasedProject(page, names, ['1200x1000', '900x1400']);
    const combos: [string, string][] = [
      ['cut_list', 'fr'],
      ['glass', 'ar'],
      ['accessories', 'en'],
      ['constructions', 'fr'],
      ['bars', 'ar'],
      ['glass', 'en'],
      ['cut_list', 'ar'],
      ['accessories', 'fr'],
    ];
    for (const batch of [combos.slice(0, 2), combos]) {
      const rows = await Promise.all(batch.map(([doc, language]) => invoke<ExportRow>(page, 'doc_export', { project, documents: [doc], language })));
      for (const [i, [doc, language]] of batch.entries()) {
        const row = rows[i];
        expect([row.documents, row.language]).toEqual([[doc], language]);
        const text = pdfText(row.path);
        expect(holds(text, TITLES[language][doc]), `${doc} ${language}`).toBe(true);
        for (const [otherLang, titles] of Object.entries(TITLES))
          for (const [otherDoc, title] of Object.entries(titles))
            if (otherDoc !== doc || otherLang !== language) expect(holds(text, title), `${title} in ${doc} ${language}`).toBe(false);
        if (language !== 'ar') {
          expect(text).toContain(names.customer);
          expect(text).toContain(names.project);
        }
      }
    }
    await page.close();
  });
});
