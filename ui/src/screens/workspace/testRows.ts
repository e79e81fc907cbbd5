// Small records of the workspace's answers for the screen's tests.
import type { CatalogueView, ConstructionView, EditReply, OpenReply } from '../../client/workspace';

export function row(id: number, over: Partial<ConstructionView> = {}): ConstructionView {
  return {
    id,
    sortKey: id - 1,
    positionCode: 'P' + id,
    kind: 'catalogue',
    quantity: 1,
    systemId: 'example_system',
    typologyId: 'casement_1',
    inputs: {},
    handing: null,
    colour: null,
    glazing: null,
    notes: null,
    glassItemId: null,
    status: 'incomplete',
    issues: [],
    results: null,
    drawing: null,
    ...over,
  };
}

export const SUMMARY = { ready: 0, incomplete: 1, errors: 0, needsRounding: 0 };

export function opened(rows: ConstructionView[], over: Partial<OpenReply> = {}): OpenReply {
  return {
    project: { id: 7, name: 'Villa Atlas', customerId: 3, reference: null, date: null, notes: null, createdAt: '', updatedAt: '' },
    customer: { id: 3, name: 'Karim' },
    constructions: rows,
    summary: SUMMARY,
    canUndo: false,
    canRedo: false,
    undoLabel: null,
    redoLabel: null,
    planState: 'none',
    ...over,
  };
}

export function edited(changed: ConstructionView[], over: Partial<EditReply> = {}): EditReply {
  return {
    changed,
    removed: [],
    summary: SUMMARY,
    canUndo: true,
    canRedo: false,
    undoLabel: 'set_size',
    redoLabel: null,
    focus: null,
    project: null,
    planState: 'none',
    ...over,
  };
}

export const CATALOGUE: CatalogueView = {
  system: { id: 'example_system', name: 'Example', revision: 1, status: 'published', origin: 'example', validation: 'unvalidated' },
  typologies: [
    {
      id: 'casement_1',
      name: 'Single casement window',
      names: { fr: 'Fenêtre à un vantail', ar: 'نافذة بدرفة واحدة', en: 'Single casement window' },
      roles: [{ id: 'frame_top', names: { fr: 'Dormant haut', ar: 'الإطار العلوي', en: 'Frame top' } }],
      inputs: [
        { name: 'W', dim: 'length', min: '400', max: '1200' },
        { name: 'H', dim: 'length', min: '500', max: '2000' },
      ],
      drawing: { width_input: 'W', height_input: 'H' },
    },
    { id: 'odd', name: 'Odd', names: null, roles: [], inputs: [{ name: 'L', dim: 'length', min: '1', max: '9' }], drawing: { width_input: 'L', height_input: 'K' } },
    { id: 'plain', name: 'Plain', names: null, roles: [], inputs: [], drawing: null },
  ],
};
