import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { PackView } from '../../client/documents';
import { translateIn } from '../../i18n';
import { printWindow } from '../../testing/printWindow';
import { PackDocument, packIssueMessage } from './PackDocument';

const kpi = {
  newBars: [{ lengthMm: '6000', count: 2 }],
  newBarCount: 2,
  scrapMm: '120',
  yieldPct: '94.4',
  lowerBoundBars: 2,
  lowerBoundMm: '11800',
  gap: null,
  offcutsUsed: 0,
  offcutsProduced: 1,
  angled: true,
};

const sheet = (code: string, extra: Record<string, unknown> = {}) => ({
  id: 1,
  code,
  typology: 'Fenêtre fixe',
  quantity: 1,
  width: '1200',
  height: '1000',
  colour: null,
  handing: null,
  glazing: null,
  notes: null,
  drawing: null,
  lines: null,
  ...extra,
});

function pack(over: Partial<Omit<PackView, 'header'>> & { header?: Partial<PackView['header']> } = {}): PackView {
  const { header, ...rest } = over;
  return {
    language: 'fr',
    documents: ['cut_list', 'bars', 'glass', 'accessories', 'constructions'],
    header: {
      customer: 'Atelier Nord',
      project: 'Villa Atlas',
      reference: 'R-7',
      planId: 4,
      released: true,
      releasedAt: '2025-03-01 08:15',
      printedAt: '2025-03-02 09:00',
      unvalidated: false,
      exampleData: false,
      systems: [{ name: 'Example system', revision: 2 }],
      engineVersion: '0.1.0',
      optimizerVersion: '0.2.0',
      outOfDate: false,
      settings: { kerf: '3', startTrim: '10', endTrim: '0', minOffcut: '300' },
      ...header,
    },
    cover: { excluded: [], refused: [] },
    cutList: [
      {
        profile: '1',
        profileCode: 'EX-100',
        profileName: 'Frame',
        colour: '',
        refused: false,
        cuts: 4,
        kpi,
        rows: [{ position: 'P1', role: 'Montant', quantity: 4, length: '1394', startAngle: '45', endAngle: '45', convention: 'long_point' }],
      },
      { profile: '2', profileCode: 'EX-200', profileName: 'Sash', colour: 'RAL 9016', refused: true, cuts: 2, kpi, rows: [] },
    ],
    bars: [],
    glass: { rows: [{ position: 'P1', role: 'Vitrage', quantity: 2, width: '1114', height: '914', glazing: '4/16/4' }], totals: [{ width: '1114', height: '914', quantity: 2 }] },
    accessories: [
      { code: 'EX-G1', name: 'Joint', unit: 'length', total: '8.64', rows: [{ position: 'P1', role: 'Joint', quantity: 2, each: '4320', total: '8.64' }] },
      { code: 'EX-K1', name: 'Équerre', unit: 'piece', total: '8', rows: [{ position: 'P1', role: 'Équerre', quantity: 2, each: '4', total: '8' }] },
    ],
    constructions: [sheet('P1')],
    ...rest,
  };
}

const docs = () => [...document.querySelectorAll<HTMLTableElement>('table.pack-doc')];
const heads = () => docs().map((d) => d.tHead!.textContent ?? '');
const feet = () => docs().map((d) => d.tFoot!.textContent ?? '');

afterEach(cleanup);

describe('the workshop pack', () => {
  it('prints the asked documents in their fixed order, the cover at the top of the first', () => {
    render(
      <PackDocument
        pack={pack({
          documents: ['constructions', 'cut_list', 'cut_list', 'unknown' as never],
          cover: { excluded: [{ id: 3, code: 'P9', status: 'incomplete', firstIssue: { code: 'NO_SUCH_CODE', params: {} } }], refused: [] },
        })}
      />,
    );
    expect(docs().map((d) => d.dataset.doc)).toEqual(['cut_list', 'constructions']);
    const cover = document.querySelector('.pack-cover')!;
    expect(docs()[0].tBodies[0].contains(cover)).toBe(true);
    // The code isolated left to right; a code without message prints itself.
    expect(cover.textContent).toBe('Ouvrages exclus\u2066P9\u2069 : Incomplet. NO_SUCH_CODE');
  });

  it('heads and foots every document with the plan, the settings in the cut list only, and the warnings', () => {
    render(<PackDocument pack={pack({ header: { outOfDate: true, unvalidated: true, exampleData: true } })} />);
    expect(heads()).toHaveLength(5);
    expect(heads()[0]).toBe(
      'Liste de coupeClient: Atelier Nord · Projet: Villa Atlas · Référence: R-7' +
        "Plan 4 · Envoyé à l'atelier 2025-03-01 08:15 · Imprimé 2025-03-02 09:00" +
        'Trait de scie 3 mm · Parage de début 10 mm · Parage de fin 0 mm · Chute minimale 300 mm' +
        "Modifié après l'envoi à l'atelier",
    );
    expect(heads()[1]).not.toContain('Parage de début');
    for (const head of heads()) expect(head).toContain("Modifié après l'envoi à l'atelier");
    for (const foot of feet())
      expect(foot).toBe("Données d'exemple, pas d'un fabricant · Non validéCatalogue: Example system 2 · Moteur 0.1.0 · Optimiseur 0.2.0");
  });

  it.each<[string, boolean, boolean, string]>([
    ['validated systems', false, false, ''],
    ["a maker's system not validated", true, false, 'Catalogue non validé'],
    ['example data', true, true, "Données d'exemple, pas d'un fabricant · Non validé"],
  ])('notes on every page what the catalogue is: %s', (_, unvalidated, exampleData, note) => {
    render(<PackDocument pack={pack({ header: { unvalidated, exampleData } })} />);
    for (const foot of feet()) expect(foot).toBe(`${note}Catalogue: Example system 2 · Moteur 0.1.0 · Optimiseur 0.2.0`);
  });

  it('prints every number with the decimal mark of its language', () => {
    const decimals = pack({
      header: { settings: { kerf: '3.5', startTrim: '10', endTrim: '0', minOffcut: '300' } },
      cutList: [{ ...pack().cutList![0], kpi: { ...kpi, yieldPct: '93.3' }, rows: [{ ...pack().cutList![0].rows[0], length: '1394.25', startAngle: '45.5' }] }],
      glass: { rows: [{ position: 'P1', role: 'Vitrage', quantity: 2, width: '1114.5', height: '914', glazing: null }], totals: [{ width: '1114.5', height: '914', quantity: 2 }] },
      constructions: [sheet('P1', { width: '1200.5' })],
    });
    const shown = () => document.querySelector('.pack')!.textContent!;
    for (const [language, mark] of [
      ['fr', ','],
      ['ar', ','],
      ['en', '.'],
    ] as const) {
      render(<PackDocument pack={{ ...decimals, language }} />);
      for (const number of ['3.5 mm', '93.3', '1394.25', '45.5°', '1114.5', '8.64 m', '1200.5 × 1000']) expect(shown()).toContain(number.replace('.', mark));
      cleanup();
    }
  });

  it('leaves out an empty reference, prints a draft as such, and a footer without systems begins with the engine', () => {
    render(<PackDocument pack={pack({ documents: ['glass'], header: { reference: '', released: false, releasedAt: null, systems: [] } })} />);
    expect(heads()[0]).toBe('Liste de verreClient: Atelier Nord · Projet: Villa AtlasPlan 4 · Brouillon · Imprimé 2025-03-02 09:00');
    expect(feet()[0]).toBe('Moteur 0.1.0 · Optimiseur 0.2.0');
  });

  it('prints a refused group without its table, and the cut table with its foot', () => {
    render(<PackDocument pack={pack({ documents: ['cut_list'] })} />);
    const sections = [...document.querySelectorAll('.pack-section')];
    expect(sections[0].querySelector('h2')!.textContent).toBe('EX-100 Frame · Sans couleur');
    expect(sections[0].querySelector(':scope table > tfoot')!.textContent).toBe('Coupes4');
    expect(sections[0].querySelector(':scope table > tbody > tr')!.textContent).toBe('P1Montant41394\u0034\u0035° / 45°Pointe longue');
    expect(sections[1].querySelector('table')).toBeNull();
    expect(sections[1].textContent).toBe('EX-200 Sash · RAL 9016Non coupé');
    expect(sections[0].querySelector('.pack-kpi')!.textContent).toContain("Les coupes d'onglet sont vérifiées");
  });

  it('measures accessories by length in metres and millimetres, others bare', () => {
    render(<PackDocument pack={pack({ documents: ['accessories'] })} />);
    const rows = [...document.querySelectorAll('.pack-section')].map((s) => [s.querySelector('h2')!.textContent, s.querySelector(':scope table > tbody > tr')!.textContent]);
    expect(rows).toEqual([
      ['EX-G1 Joint · Total: 8,64 m', 'P1Joint24320 mm8,64 m'],
      ['EX-K1 Équerre · Total: 8', 'P1Équerre248'],
    ]);
  });

  it('cuts thirteen construction sheets into runs of six, titles manual ones and shows a size only with both sides', () => {
    const sheets = Array.from({ length: 13 }, (_, i) => sheet(`P${i + 1}`));
    sheets[0] = sheet('P1', { height: null, handing: 'left', lines: [{ n: 1, kind: 'glass', label: null, article: null, width: '500', height: null, length: null, quantity: 1 }] });
    render(<PackDocument pack={pack({ documents: ['constructions'], constructions: sheets })} />);
    expect([...document.querySelectorAll('.pack-sheet-run')].map((r) => r.querySelectorAll('.pack-sheet').length)).toEqual([6, 6, 1]);
    const first = document.querySelector('.pack-sheet')!;
    expect(first.querySelector('h2')!.textContent).toBe('P1 · Ouvrage manuel · Qté 1');
    expect(first.querySelector('dl')!.textContent).toBe('SensGauche');
    expect(first.querySelector(':scope table > tbody > tr')!.textContent).toBe('Vitrage 1500 × 1');
  });

  it("prints a drawing without the screen's hint to choose the handing", () => {
    const drawing = {
      widthUm: 1200000,
      heightUm: 1000000,
      widthLabel: '1200',
      heightLabel: '1000',
      leaves: [{ xUm: 0, widthUm: 1200000, kind: 'casement', hinge: null, opens: null }],
      handedMissing: true,
      accessibleLabelKey: 'drawing.label',
      accessibleParams: { width: '1200', height: '1000' },
    };
    render(<PackDocument pack={pack({ documents: ['constructions'], constructions: [sheet('P1', { drawing })] })} />);
    expect(document.querySelector('.pack-sheet-drawing svg')).not.toBeNull();
    expect(document.querySelector('.pack')!.textContent).not.toContain('(H)');
  });

  it('prints Arabic right to left, numbers in left-to-right isolates', () => {
    render(<PackDocument pack={pack({ language: 'ar', documents: ['glass'] })} />);
    const root = screen.getByTestId('pack-document');
    expect([root.lang, root.dir]).toEqual(['ar', 'rtl']);
    expect(heads()[0]).toContain('قائمة الزجاج');
    expect(document.querySelector('style')!.textContent).toContain('"صفحة " counter(page) " / " counter(pages)');
    const width = document.querySelector('.pack-table tbody td.num bdi')!;
    expect(width.getAttribute('dir')).toBe('ltr');
  });

  it('gives a finding the cutting message, else the issue message, else its code, parameters isolated', () => {
    const t = (key: string, values?: Record<string, unknown>) => translateIn('en', key, values);
    expect(packIssueMessage(t, { code: 'NO_SUCH_CODE', params: { a: '1' } })).toBe('NO_SUCH_CODE');
    expect(packIssueMessage(t, { code: 'E_LENGTH_OUT_OF_RANGE', params: { value: '-5' } })).toBe(
      'A length (\u2066-5\u2069) is outside the range the optimizer accepts.',
    );
    expect(packIssueMessage(t, { code: 'E_NO_ROUNDING_POLICY', params: { output_kind: 'x' } })).toBe(
      'No rounding is set for \u2066x\u2069. Set it in Settings, Workshop.',
    );
  });
});

describe('the pack print page', () => {
  const printed = printWindow('#/print/pack', '__TOBREK_PACK__');

  it.each<[string, unknown, unknown]>([
    ['a whole pack', pack(), undefined],
    ['a pack of no document', pack({ documents: [] }), undefined],
    ['a cover whose excluded is no list', pack({ cover: { excluded: {}, refused: [] } }), { error: 'Error: cover.excluded is not a list' }],
  ])('%s: one ready signal, or why not', async (_, doc, args) => {
    expect(await printed(doc)).toEqual([['print_ready', args]]);
  });

  it('shows the customer and project text as text, whatever it holds', async () => {
    const customer = '</script><img src=x onerror="window.__x=1">';
    const project = '"};window.__x=1;({"';
    await printed(pack({ documents: ['glass'], header: { customer, project } }));
    expect(heads()[0]).toContain(`Client: ${customer} · Projet: ${project}`);
    expect(document.querySelector('img')).toBeNull();
  });
});
