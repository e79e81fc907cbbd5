import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { OrderDoc, SupplierOrder } from '../../client/costing';
import { printWindow } from '../../testing/printWindow';
import { OrderDocument } from './OrderDocument';

const amount = (text: string) => ({ centimes: 0, text });

const alu: SupplierOrder = {
  supplier: 'Alu Nord',
  bars: [{ code: 'EX-100', name: 'Cadre', colour: '', length: '6500', count: 3, price: amount('186,66') }],
  accessories: [
    { code: 'H-1', name: 'Paumelle', colour: 'RAL 9016', unit: 'pack', needed: '23', quantity: '3', price: null },
    { code: 'S-1', name: 'Vis', colour: '', unit: 'piece', needed: '40', quantity: '40', price: amount('4,00') },
  ],
  gaskets: [
    { code: 'G-1', name: 'Joint', colour: '', unit: 'roll', needed: '12.5', quantity: '1', price: amount('50,00') },
    { code: 'G-2', name: 'Joint fin', colour: '', unit: 'm', needed: '0.75', quantity: '0.75', price: amount('1,50') },
  ],
  glass: [{ code: 'V-4', name: 'Float', width: '600.5', height: '900', quantity: 2, m2: '1.0809', price: amount('43,96') }],
  total: amount('285,12'),
  incomplete: true,
};
const joints: SupplierOrder = {
  supplier: 'Joints Sud',
  bars: [],
  accessories: [],
  gaskets: [{ code: 'G-9', name: 'Brosse', colour: '', unit: 'm', needed: '3', quantity: '3', price: amount('9,00') }],
  glass: [],
  total: amount('9,00'),
  incomplete: false,
};

function orderDoc(over: Partial<OrderDoc['order']> = {}, head: Partial<Omit<OrderDoc, 'order'>> = {}): OrderDoc {
  return {
    language: 'fr',
    customer: 'Atelier Nord',
    project: 'Villa Atlas',
    reference: 'R-7',
    printedAt: '2025-03-02 09:00',
    ...head,
    order: { planId: 4, released: true, outOfDate: false, withPrices: true, suppliers: [alu, joints], notListed: [], glassNotOrdered: [], ...over },
  };
}

const sections = () => [...document.querySelectorAll<HTMLElement>('[data-testid="order-supplier"]')];
const tableTexts = (section: HTMLElement) =>
  [...section.querySelectorAll('table')].map((table) => [...table.querySelectorAll('tr')].map((tr) => [...tr.children].map((c) => c.textContent)));

afterEach(cleanup);

describe('the supplier order', () => {
  it('heads the list once with its customer, project, reference, plan and time, and warns when out of date', () => {
    render(<OrderDocument doc={orderDoc({ outOfDate: true })} />);
    const head = document.querySelector('table.pack-doc[data-doc="order"] > thead .pack-head')!;
    expect(head.textContent).toBe(
      'Commande fournisseurClient: Atelier Nord · Projet: Villa Atlas · Référence: R-7' + "Plan 4 · Imprimé 2025-03-02 09:00Modifié après l'envoi à l'atelier",
    );
    expect(screen.getByTestId('order-out-of-date').className).toBe('pack-head__warn');
    cleanup();
    render(<OrderDocument doc={orderDoc({}, { reference: null })} />);
    expect(document.querySelector('.pack-head')!.textContent).toBe('Commande fournisseurClient: Atelier Nord · Projet: Villa AtlasPlan 4 · Imprimé 2025-03-02 09:00');
    expect(screen.queryByTestId('order-out-of-date')).toBeNull();
  });

  it('prints each supplier with its tables, units in words, metres where the unit is a length, and its total', () => {
    render(<OrderDocument doc={orderDoc()} />);
    const [first, second] = sections();
    expect([...first.querySelectorAll('h2, h3')].map((h) => h.textContent)).toEqual([
      'Fournisseur: Alu Nord',
      'Barres',
      'Accessoires',
      'Joints',
      'Vitrages',
    ]);
    expect(tableTexts(first)).toEqual([
      [
        ['Code', 'Désignation', 'Couleur', 'Longueur', 'Nombre', 'Prix net'],
        ['EX-100', 'Cadre', 'Sans couleur', '6500 mm', '3', '186,66'],
      ],
      [
        ['Code', 'Désignation', 'Couleur', 'Besoin', 'À commander', 'Prix net'],
        ['H-1', 'Paumelle', 'RAL 9016', '23', '3 lot', ''],
        ['S-1', 'Vis', 'Sans couleur', '40', '40 pièce', '4,00'],
      ],
      [
        ['Code', 'Désignation', 'Couleur', 'Besoin', 'À commander', 'Prix net'],
        ['G-1', 'Joint', 'Sans couleur', '12,5 m', '1 rouleau', '50,00'],
        ['G-2', 'Joint fin', 'Sans couleur', '0,75 m', '0,75 m', '1,50'],
      ],
      [
        ['Code', 'Désignation', 'Dimensions', 'Nombre', 'Surface', 'Prix net'],
        ['V-4', 'Float', '600,5 × 900 mm', '2', '1,0809 m²', '43,96'],
      ],
    ]);
    expect(first.querySelector('[data-testid="order-total"]')!.textContent).toBe(
      "Total fournisseur: 285,12 · Total incomplet : au moins une ligne n'a pas de prix.",
    );
    // A supplier of gaskets only: that table and its total, complete.
    expect([...second.querySelectorAll('h3')].map((h) => h.textContent)).toEqual(['Joints']);
    expect(second.querySelector('[data-testid="order-total"]')!.textContent).toBe('Total fournisseur: 9,00');
    expect(second.querySelector('[data-testid="order-incomplete"]')).toBeNull();
  });

  it('without prices has no price column and no total', () => {
    const unpriced = (s: SupplierOrder): SupplierOrder => ({ ...s, total: null, incomplete: false });
    render(<OrderDocument doc={orderDoc({ withPrices: false, suppliers: [unpriced(alu), { ...joints, incomplete: false }] })} />);
    for (const table of document.querySelectorAll('.order-supplier table')) expect(table.querySelector('th:last-child')!.textContent).not.toBe('Prix net');
    expect(screen.queryAllByTestId('order-total')).toEqual([]);
  });

  it('with nothing to order says so, then lists what cannot be ordered', () => {
    render(<OrderDocument doc={orderDoc({ suppliers: [], notListed: ['99', 'EX-X'], glassNotOrdered: ['P2', 'P5'] })} />);
    const body = document.querySelector('table.pack-doc > tbody')!;
    expect([...body.querySelectorAll('td > *')].map((e) => e.textContent)).toEqual([
      'Aucune ligne à commander.',
      'Articles absents de la liste des articles (non commandables)99, EX-X',
      "Positions dont le vitrage n'a pas d'article (non commandé)P2, P5",
    ]);
    expect(screen.getByTestId('order-not-listed').className).toBe('pack-cover');
    expect(screen.getByTestId('order-glass-not-ordered').className).toBe('pack-cover');
  });

  it('prints Arabic right to left, codes, sizes and amounts in left-to-right isolates', () => {
    render(<OrderDocument doc={orderDoc({}, { language: 'ar' })} />);
    const root = screen.getByTestId('order');
    expect([root.lang, root.dir]).toEqual(['ar', 'rtl']);
    expect(document.querySelector('h1')!.textContent).toBe('طلبية المورد');
    const [bars, accessories, , panes] = sections()[0].querySelectorAll('table');
    for (const cell of [bars.querySelector('tbody td:first-child bdi'), panes.querySelector('tbody td:nth-child(3) bdi'), panes.querySelector('tbody td:last-child bdi')])
      expect(cell!.getAttribute('dir')).toBe('ltr');
    expect(document.querySelector('[data-testid="order-total"] bdi')!.textContent).toBe('285,12');
    // Lengths and areas with the Arabic decimal mark, as in French.
    expect([...panes.querySelectorAll('tbody td')].map((td) => td.textContent).slice(2, 5)).toEqual(['600,5 × 900 mm', '2', '1,0809 m²']);
    // A count with its unit word: the count alone is isolated, so it reads first.
    const toOrder = accessories.querySelector('tbody td:nth-child(5)')!;
    expect([toOrder.textContent, toOrder.querySelector('bdi')!.textContent]).toEqual(['3 علبة', '3']);
    expect(sections()[0].querySelector('tbody')!.textContent).toContain('بلا لون');
  });
});

describe('the order print page', () => {
  const printed = printWindow('#/print/order', '__TOBREK_DOC__');

  it.each<[string, unknown, unknown]>([
    ['a whole order list', orderDoc(), undefined],
    ['a supplier whose bars is no list', orderDoc({ suppliers: [{ ...alu, bars: {} as never }] }), { error: 'Error: bars is not a list' }],
    ['no order list', { language: 'fr' }, { error: 'order list missing or malformed' }],
  ])('%s: one ready signal, or why not', async (_, doc, args) => {
    expect(await printed(doc)).toEqual([['print_ready', args]]);
  });
});
