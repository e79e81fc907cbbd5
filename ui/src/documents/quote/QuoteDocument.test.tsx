import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { DevisPrintData, PrintLine } from '../../client/quotes';
import { translateIn } from '../../i18n';
import { printWindow } from '../../testing/printWindow';
import { QuoteDocument } from './QuoteDocument';

const amount = (text: string) => ({ centimes: 0, text });

const drawing = {
  widthUm: 1200000,
  heightUm: 1400000,
  widthLabel: '1200',
  heightLabel: '1400',
  leaves: [{ xUm: 0, widthUm: 1200000, kind: 'fixed', hinge: null, opens: null }],
  handedMissing: false,
  accessibleLabelKey: 'drawing.label',
  accessibleParams: { width: '1200', height: '1400', typology: 'fixed_window' },
};

const window1: PrintLine = {
  kind: 'construction',
  label: 'C',
  typology: 'Fenêtre fixe',
  size: '1200mm × 1400mm',
  glazing: '4/16/4',
  glassNotIncluded: true,
  glass: { code: 'G', name: 'Float 4/16/4' },
  quantityMilli: 2000,
  quantity: '2',
  unitPrice: amount('1 512,00'),
  total: amount('3 024,00'),
  drawing,
  components: [
    { code: 'EX-K1', name: 'Équerre', count: 4, length: null },
    { code: 'EX-G1', name: 'Joint', count: null, length: '5120' },
    { code: 'EX-S', name: 'Cale', count: null, length: null },
  ],
};
const manual: PrintLine = {
  ...window1,
  label: 'A',
  typology: null,
  size: '1200 × 1000',
  glazing: null,
  glassNotIncluded: false,
  quantityMilli: 1000,
  quantity: '1',
  drawing: null,
  components: [],
};
const free: PrintLine = {
  kind: 'free',
  label: 'Pose 2 h',
  typology: null,
  size: null,
  glazing: null,
  glassNotIncluded: false,
  glass: null,
  quantityMilli: 1500,
  quantity: '1,5',
  unitPrice: amount('20,00'),
  total: amount('30,00'),
  drawing: null,
  components: [],
};

function quote(over: Partial<DevisPrintData> = {}): DevisPrintData {
  return {
    id: 1,
    language: 'fr',
    projectId: 1,
    planId: 1,
    number: 'D2025-0001',
    issuedDisplay: '2025-03-01 08:15',
    variant: 'Alu gris',
    header: 'Menuiserie Atlas\n\nTél. +212 600 11 22',
    footer: 'Merci\r\nRIB 0011 2233',
    logo: 'data:image/png;base64,iVBORw0KGgo=',
    customer: { name: 'Atelier Nord', phone: '0600 11 22', address: '12 rue 5\nRabat' },
    project: { name: 'Villa', reference: 'R-7', date: '2025-02-20' },
    showDrawing: true,
    showComponents: true,
    lines: [window1, manual, free],
    totals: {
      totalHt: amount('3 054,00'),
      discountBp: 500,
      discountText: '5 %',
      discount: amount('152,70'),
      netHt: amount('2 901,30'),
      vatBp: 2000,
      vatText: '20 %',
      vat: amount('580,26'),
      ttc: amount('3 481,56'),
    },
    ...over,
  };
}

const items = () => [...document.querySelectorAll<HTMLElement>('[data-testid="devis-line"] .devis-item')];
const rows = (testId: string) =>
  [...screen.getByTestId(testId).querySelectorAll('tr')].map((tr) => [...tr.children].map((cell) => cell.textContent));

afterEach(cleanup);

describe('the printed quote', () => {
  it('heads the page with the logo and header lines, the number, date, customer, project, reference and variant', () => {
    render(<QuoteDocument doc={quote()} />);
    const head = screen.getByTestId('devis-head');
    expect(head.querySelector('img')!.getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect(head.querySelector('img')!.getAttribute('alt')).toBe('');
    // Three header lines, the blank one kept.
    expect([...head.querySelectorAll('.devis-text > div')].map((d) => [d.textContent, d.getAttribute('dir')])).toEqual([
      ['Menuiserie Atlas', 'auto'],
      ['\u00a0', 'auto'],
      ['Tél. +212 600 11 22', 'auto'],
    ]);
    expect(head.querySelector('h1')!.textContent).toBe('Devis D2025-0001');
    expect([...head.querySelectorAll('dt')].map((dt) => [dt.textContent, dt.nextElementSibling!.textContent])).toEqual([
      ['Date', '2025-03-01 08:15'],
      ['Client', 'Atelier Nord0600 11 2212 rue 5\nRabat'],
      ['Projet', 'Villa'],
      ['Référence', 'R-7'],
      ['Variante', 'Alu gris'],
    ]);
    // The footer, one line per line, in the table's foot so that every page has it.
    const foot = document.querySelector('table.pack-doc[data-doc="devis"] > tfoot footer.pack-foot')!;
    expect([...foot.children].map((d) => d.textContent)).toEqual(['Merci', 'RIB 0011 2233']);
  });

  it('leaves out what the quote does not have', () => {
    render(
      <QuoteDocument
        doc={quote({ logo: null, header: '', footer: '', variant: null, customer: { name: 'Nord', phone: null, address: null }, project: { name: 'Villa', reference: '', date: null } })}
      />,
    );
    const head = screen.getByTestId('devis-head');
    expect(head.firstElementChild!.childElementCount).toBe(0);
    expect([...head.querySelectorAll('dt')].map((dt) => [dt.textContent, dt.nextElementSibling!.textContent])).toEqual([
      ['Date', '2025-03-01 08:15'],
      ['Client', 'Nord'],
      ['Projet', 'Villa'],
    ]);
    expect(document.querySelector('footer')).toBeNull();
  });

  it('prints each line with its title, size, glass, components and drawing, its quantity and amounts', () => {
    render(<QuoteDocument doc={quote()} />);
    expect(rows('devis-lines')).toEqual([
      ['Qté', 'Désignation', 'Prix unitaire HT', 'Total HT'],
      ['2', expect.any(String), '1 512,00', '3 024,00'],
      ['1', 'Ouvrage manuel · A1200 × 1000Vitrage: Float 4/16/4', '1 512,00', '3 024,00'],
      ['1,5', 'Pose 2 h', '20,00', '30,00'],
    ]);
    const [construction, hand, bare] = items();
    // Glass not included wins over the glass article; components with
    // their count, their length, or neither.
    expect([...construction.children].map((e) => e.textContent).slice(0, 4)).toEqual([
      'Fenêtre fixe · C',
      '1200mm × 1400mm',
      'Vitrage non inclus',
      'Composants: EX-K1 Équerre ×4 · EX-G1 Joint 5120 mm · EX-S Cale',
    ]);
    expect(construction.querySelector('.devis-drawing svg')!.getAttribute('aria-label')).toBe('Fenêtre fixe, 1200 × 1400 mm');
    expect(hand.querySelector('.devis-drawing')).toBeNull();
    expect(bare.querySelector('.devis-title')!.textContent).toBe('Pose 2 h');
    expect(screen.getAllByTestId('devis-line').map((g) => g.tagName)).toEqual(['TBODY', 'TBODY', 'TBODY']);
  });

  it.each<[string, Partial<PrintLine>, string, string]>([
    ['a typology', {}, 'fr', 'Fenêtre fixe · C'],
    ['a typology of an empty name', { typology: '', label: 'P5' }, 'fr', 'P5'],
    ['a manual construction', { typology: null, label: 'P5' }, 'fr', 'Ouvrage manuel · P5'],
    ['a manual construction in Arabic', { typology: null, label: 'P5' }, 'ar', `${translateIn('ar', 'screens.workspace.manual.name')} · P5`],
    ['a free line', { kind: 'free', typology: null, label: 'Pose' }, 'fr', 'Pose'],
  ])('titles a line of %s as the quote screen names it', (_, line, language, title) => {
    render(<QuoteDocument doc={quote({ language: language as 'fr', lines: [{ ...window1, ...line }] })} />);
    expect(items()[0].querySelector('.devis-title')!.textContent).toBe(title);
  });

  it('prints numbers with the decimal mark of its language and no hint meant for the screen', () => {
    const handed = { ...drawing, widthLabel: '1200.5', handedMissing: true, accessibleParams: { ...drawing.accessibleParams, width: '1200.5' } };
    const line = { ...window1, size: '1200.5mm × 1400mm', drawing: handed, components: [{ code: 'EX-G1', name: 'Joint', count: null, length: '5120.25' }] };
    for (const [language, size, part, label] of [
      ['fr', '1200,5mm × 1400mm', 'EX-G1 Joint 5120,25 mm', '1200,5'],
      ['ar', '1200,5mm × 1400mm', 'EX-G1 Joint 5120,25 mm', '1200,5'],
      ['en', '1200.5mm × 1400mm', 'EX-G1 Joint 5120.25 mm', '1200.5'],
    ] as const) {
      render(<QuoteDocument doc={quote({ language, lines: [line] })} />);
      const item = items()[0];
      expect(item.children[1].textContent).toBe(size);
      expect(item.querySelector('.devis-parts bdi')!.textContent).toBe(part);
      expect(item.querySelector('.drawing-label.width')!.textContent).toBe(label);
      expect(item.querySelector('.drawing-warning')).toBeNull();
      cleanup();
    }
  });

  it('shows the glazing when no article is chosen, and neither drawings nor components when the quote hides them', () => {
    render(<QuoteDocument doc={quote({ showDrawing: false, showComponents: false, lines: [{ ...window1, glassNotIncluded: false, glass: null }] })} />);
    const [construction] = items();
    expect([...construction.children].map((e) => e.textContent)).toEqual(['Fenêtre fixe · C', '1200mm × 1400mm', 'Vitrage: 4/16/4']);
  });

  it('totals with the discount and net amount only when there is a discount, the VAT always, the TTC last', () => {
    render(<QuoteDocument doc={quote()} />);
    expect(rows('devis-totals')).toEqual([
      ['Total HT', '3 054,00'],
      ['Remise 5 %', '152,70'],
      ['Net HT', '2 901,30'],
      ['TVA 20 %', '580,26'],
      ['Total TTC', '3 481,56'],
    ]);
    cleanup();
    const base = quote().totals;
    render(<QuoteDocument doc={quote({ totals: { ...base, discountBp: 0, discountText: '0 %', vatBp: 0, vatText: '0 %' } })} />);
    expect(rows('devis-totals')).toEqual([
      ['Total HT', '3 054,00'],
      ['TVA 0 %', '580,26'],
      ['Total TTC', '3 481,56'],
    ]);
    expect(screen.getByTestId('devis-totals').querySelector('tr:last-child')!.className).toBe('devis-totals__ttc');
  });

  it('prints Arabic right to left with its numbers, codes and amounts in left-to-right isolates', () => {
    render(<QuoteDocument doc={quote({ language: 'ar', customer: { name: 'ورشة 12 الشمال', phone: '+212 600', address: 'زنقة 5/7 الرباط' } })} />);
    const root = screen.getByTestId('devis');
    expect([root.lang, root.dir]).toEqual(['ar', 'rtl']);
    expect(document.querySelector('h1')!.textContent).toBe('عرض سعر D2025-0001');
    const customer = screen.getByText('الزبون').nextElementSibling!;
    expect([...customer.querySelectorAll('bdi[dir="ltr"]')].map((b) => b.textContent)).toEqual(['12', '+212 600', '5/7']);
    const [first] = screen.getAllByTestId('devis-line');
    expect([...first.querySelectorAll('td.num > bdi')].map((b) => [b.getAttribute('dir'), b.textContent])).toEqual([
      ['ltr', '2'],
      ['ltr', '1 512,00'],
      ['ltr', '3 024,00'],
    ]);
    expect(screen.getByText('الضريبة على القيمة المضافة', { exact: false }).querySelector('bdi')!.textContent).toBe('20 %');
  });
});

describe('the quote print page', () => {
  const printed = printWindow('#/print/devis', '__TOBREK_DOC__');

  it.each<[string, unknown, unknown]>([
    ['a whole quote', quote(), undefined],
    ['a line whose components is no list', quote({ lines: [{ ...window1, components: {} as never }] }), { error: 'Error: components is not a list' }],
    ['no customer', { ...quote(), customer: undefined }, { error: 'devis missing or malformed' }],
    ['a language of no table', quote({ language: 'de' as never }), { error: 'devis missing or malformed' }],
  ])('%s: one ready signal, or why not', async (_, doc, args) => {
    expect(await printed(doc)).toEqual([['print_ready', args]]);
  });
});
